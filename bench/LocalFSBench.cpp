#include "LocalFS/LocalFileService.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

// The local file service against the standard tools. bench/local-fs-compare.sh runs the full sizes
// (100,000 entries, 1 GiB) and prints the ratios; run alone, the program makes small inputs of its own.
//   CORVANE_BENCH_FOLDER  folder to list (else a temporary one of CORVANE_BENCH_ENTRIES entries, 10,000)
//   CORVANE_BENCH_FILE    file to copy beside itself (else a temporary one of CORVANE_BENCH_BYTES, 64 MiB)

namespace {

namespace fs = std::filesystem;
using corvane::LocalFileService;

std::string environment(const char *name)
{
    const char *value = std::getenv(name);
    return value ? value : "";
}

long long environmentNumber(const char *name, long long fallback)
{
    const std::string value = environment(name);
    return value.empty() ? fallback : std::stoll(value);
}

// A private temporary folder removed at the end of the run.
const fs::path &scratch()
{
    static const struct Scratch {
        Scratch()
        {
            std::string pattern = (fs::temp_directory_path() / "corvane-bench-XXXXXX").string();
            if (mkdtemp(pattern.data()))
                path = pattern;
        }
        ~Scratch()
        {
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
        fs::path path;
    } folder;
    return folder.path;
}

std::string listingFolder()
{
    if (std::string given = environment("CORVANE_BENCH_FOLDER"); !given.empty())
        return given;
    const fs::path folder = scratch() / "list";
    if (fs::create_directory(folder)) {
        const long long entries = environmentNumber("CORVANE_BENCH_ENTRIES", 10000);
        for (long long i = 0; i < entries; ++i)
            std::ofstream(folder / ("entry-" + std::to_string(i)));
    }
    return folder.string();
}

std::string sourceFile()
{
    if (std::string given = environment("CORVANE_BENCH_FILE"); !given.empty())
        return given;
    const fs::path file = scratch() / "source.bin";
    if (!fs::exists(file)) {
        const long long bytes = environmentNumber("CORVANE_BENCH_BYTES", 64LL << 20);
        std::ofstream out(file, std::ios::binary);
        const std::string block(1 << 20, 'c');
        for (long long written = 0; written < bytes; written += static_cast<long long>(block.size()))
            out.write(block.data(),
                      static_cast<std::streamsize>(std::min<long long>(block.size(), bytes - written)));
    }
    return file.string();
}

void BM_LocalListing(benchmark::State &state)
{
    const std::string folder = listingFolder();
    LocalFileService service;
    std::size_t entries = 0;
    for (auto _ : state) {
        entries = service.listDirectory(folder, {}).size();
        benchmark::DoNotOptimize(entries);
    }
    state.counters["entries"] = static_cast<double>(entries);
}
BENCHMARK(BM_LocalListing)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// Reader to writer in 1 MiB chunks, then finish (fsync and mode) and close: what a local copy in the queue
// does.
void BM_LocalCopy(benchmark::State &state)
{
    const std::string source = sourceFile();
    const std::string target = source + ".corvane-bench-copy";
    LocalFileService service;
    constexpr std::size_t chunk = 1 << 20;
    for (auto _ : state) {
        auto reader = service.openReader(source, 0, {});
        auto writer = service.openWriter(target, 0, {});
        for (corvane::Bytes bytes; !(bytes = reader->read(chunk, {})).empty();)
            writer->write(bytes, {});
        writer->finish({});
        writer->close();
        reader->close();
        state.PauseTiming();
        fs::remove(target);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(fs::file_size(source)));
}
BENCHMARK(BM_LocalCopy)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
