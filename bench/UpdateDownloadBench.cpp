#include "Corvane/Updates/UpdateDownload.h"

#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <filesystem>

// Downloading an update from a file:// URL into the update cache and checking its size and SHA-256, as an
// install does before it unpacks. bench/update-download-compare.sh times it against `sha256sum` of the same
// file; it needs CORVANE_BENCH_FILE, CORVANE_BENCH_SHA256 (its digest) and CORVANE_BENCH_CACHE (a folder).

namespace {

void BM_UpdateDownloadAndCheck(benchmark::State &state)
{
    const char *path = corvane::bench::environmentValue("CORVANE_BENCH_FILE");
    const char *digest = corvane::bench::environmentValue("CORVANE_BENCH_SHA256");
    const char *cache = corvane::bench::environmentValue("CORVANE_BENCH_CACHE");
    if (path == nullptr || digest == nullptr || cache == nullptr) {
        state.SkipWithError("CORVANE_BENCH_FILE, CORVANE_BENCH_SHA256 or CORVANE_BENCH_CACHE is not set");
        return;
    }
    const corvane::UpdateItem update{"bench",
                                     2,
                                     "release",
                                     std::string("file://") + path,
                                     static_cast<std::int64_t>(std::filesystem::file_size(path)),
                                     digest};
    for (auto _ : state) {
        const auto kept = corvane::downloadUpdate(update, cache, {}, {});
        state.PauseTiming();
        std::filesystem::remove(kept);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_UpdateDownloadAndCheck)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
