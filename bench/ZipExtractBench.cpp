#include "TransferCore/Archives/ZipArchive.h"

#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include <stdlib.h>

// Extracting a ZIP archive with the system's own reader. bench/zip-compare.sh makes a ~1 GiB archive and
// times this side by side with `unzip`; the program needs CORVANE_BENCH_ZIP (the archive) and extracts it
// into a fresh folder under CORVANE_BENCH_OUT each iteration, left there, or else under the temporary folder,
// removed after each iteration.

namespace {

namespace fs = std::filesystem;

void BM_ZipExtract(benchmark::State &state)
{
    const char *archive = corvane::bench::environmentValue("CORVANE_BENCH_ZIP");
    if (archive == nullptr) {
        state.SkipWithError("CORVANE_BENCH_ZIP is not set");
        return;
    }
    const char *outValue = corvane::bench::environmentValue("CORVANE_BENCH_OUT");
    const fs::path outRoot = outValue != nullptr ? fs::path(outValue) : fs::temp_directory_path();
    for (auto _ : state) {
        state.PauseTiming();
        std::string pattern = (outRoot / "corvane-unzip-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            state.SkipWithError("cannot make the output folder");
            return;
        }
        state.ResumeTiming();
        benchmark::DoNotOptimize(corvane::ZipArchive::extract(archive, pattern, std::stop_token()));
        // The script times the whole program and empties its folder between runs.
        if (outValue == nullptr) {
            state.PauseTiming();
            fs::remove_all(pattern);
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_ZipExtract)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
