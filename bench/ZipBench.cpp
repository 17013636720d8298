#include "TransferCore/Archives/ArchiveFileService.h"
#include "TransferCore/Archives/ZipArchive.h"

#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include <stdlib.h>
#include <unistd.h>

// Extracting and packing ZIP archives with the system's own reader and writer. bench/zip-compare.sh makes a
// ~1 GiB tree and archive and times these side by side with `unzip` and `zip`.
// BM_ZipExtract needs CORVANE_BENCH_ZIP (the archive) and extracts it into a fresh folder under
// CORVANE_BENCH_OUT each iteration, left there, or else under the temporary folder, removed after each
// iteration. BM_ZipWrite needs CORVANE_BENCH_TREE (a folder) and packs its files, as the pack command lists
// them, into CORVANE_BENCH_OUT/packed.zip (else a temporary file). BM_ArchiveRead opens CORVANE_BENCH_ZIP as
// a browsable archive and reads its entry CORVANE_BENCH_ENTRY whole through openReader.

namespace {

namespace fs = std::filesystem;

void BM_ZipExtract(benchmark::State &state)
{
    const char *archive = corvane::bench::environmentValue("CORVANE_BENCH_ZIP");
    if (archive == nullptr) {
        state.SkipWithError("CORVANE_BENCH_ZIP is not set");
        return;
    }
    corvane::bench::writeIntoFreshFolders(state, [archive](const std::string &folder) {
        benchmark::DoNotOptimize(corvane::ZipArchive::extract(archive, folder, std::stop_token()));
    });
}
BENCHMARK(BM_ZipExtract)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_ZipWrite(benchmark::State &state)
{
    const char *tree = corvane::bench::environmentValue("CORVANE_BENCH_TREE");
    if (tree == nullptr) {
        state.SkipWithError("CORVANE_BENCH_TREE is not set");
        return;
    }
    const char *outValue = corvane::bench::environmentValue("CORVANE_BENCH_OUT");
    const fs::path archive = (outValue != nullptr ? fs::path(outValue) : fs::temp_directory_path()) /
                             ("corvane-packed-" + std::to_string(::getpid()) + ".zip");
    const fs::path root(tree);
    for (auto _ : state) {
        std::vector<corvane::ZipArchive::PackedFile> files;
        for (const auto &item : fs::recursive_directory_iterator(root))
            if (item.is_regular_file())
                files.push_back(
                    {item.path().string(), (root.filename() / fs::relative(item.path(), root)).string()});
        corvane::ZipArchive::write(files, archive.string(), std::stop_token());
    }
    if (outValue == nullptr)
        fs::remove(archive);
}
BENCHMARK(BM_ZipWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_ArchiveRead(benchmark::State &state)
{
    const char *archive = corvane::bench::environmentValue("CORVANE_BENCH_ZIP");
    const char *entry = corvane::bench::environmentValue("CORVANE_BENCH_ENTRY");
    if (archive == nullptr || entry == nullptr) {
        state.SkipWithError("CORVANE_BENCH_ZIP and CORVANE_BENCH_ENTRY are needed");
        return;
    }
    for (auto _ : state) {
        const auto service = corvane::ArchiveFileService::openZip(archive);
        auto reader = service->openReader(service->joinLocation(entry), 0, {});
        std::int64_t total = 0;
        for (corvane::Bytes chunk = reader->read(262'144, {}); !chunk.empty();
             chunk = reader->read(262'144, {}))
            total += static_cast<std::int64_t>(chunk.size());
        reader->close();
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_ArchiveRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
