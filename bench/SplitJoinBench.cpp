#include "LocalFS/LocalFileService.h"
#include "TransferCore/FileTools/SplitJoin.h"

#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

// Splitting a local file into parts and joining them back through the local file service, with the settings
// the application uses (1 MiB reads, the joined file checked against the record in 256 KiB reads).
// bench/split-join-compare.sh times both against split(1) and cat(1) on a 1 GiB file. Split needs
// CORVANE_BENCH_FILE (the source) and CORVANE_BENCH_OUT (an empty folder for the parts); join needs
// CORVANE_BENCH_PART (any part of a set) and CORVANE_BENCH_OUT (the joined file's path, not yet there).

namespace {

constexpr std::int64_t partSize = 104'857'600;

void BM_Split(benchmark::State &state)
{
    const char *source = corvane::bench::environmentValue("CORVANE_BENCH_FILE");
    const char *folder = corvane::bench::environmentValue("CORVANE_BENCH_OUT");
    if (source == nullptr || folder == nullptr) {
        state.SkipWithError("CORVANE_BENCH_FILE and CORVANE_BENCH_OUT must be set");
        return;
    }
    corvane::LocalFileService local;
    const corvane::SplitJoin tool;
    for (auto _ : state)
        benchmark::DoNotOptimize(tool.split(source, folder, partSize, local, nullptr, {}, {}));
}

void BM_Join(benchmark::State &state)
{
    const char *part = corvane::bench::environmentValue("CORVANE_BENCH_PART");
    const char *output = corvane::bench::environmentValue("CORVANE_BENCH_OUT");
    if (part == nullptr || output == nullptr) {
        state.SkipWithError("CORVANE_BENCH_PART and CORVANE_BENCH_OUT must be set");
        return;
    }
    corvane::LocalFileService local;
    const corvane::SplitJoin tool;
    for (auto _ : state)
        benchmark::DoNotOptimize(tool.join(part, output, local, nullptr, {}, {}));
}

BENCHMARK(BM_Split)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Join)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
