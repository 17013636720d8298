// The byte comparison of two local files through the local file service (256 KiB reads), and the line rows
// of the worst case the line view allows: 4,000 lines against 4,000 others. bench/file-compare-compare.sh
// times the first against `cmp` on two 1 GiB files that differ near the end (CORVANE_BENCH_LEFT and
// CORVANE_BENCH_RIGHT) and the second against `diff --minimal` on the same texts.

#include "LocalFS/LocalFileService.h"
#include "TransferCore/FileTools/FileComparison.h"

#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

void BM_CompareBytes(benchmark::State &state)
{
    const char *left = corvane::bench::environmentValue("CORVANE_BENCH_LEFT");
    const char *right = corvane::bench::environmentValue("CORVANE_BENCH_RIGHT");
    if (left == nullptr || right == nullptr) {
        state.SkipWithError("CORVANE_BENCH_LEFT and CORVANE_BENCH_RIGHT are not set");
        return;
    }
    corvane::LocalFileService local;
    std::int64_t offset = -1;
    for (auto _ : state)
        offset = corvane::FileComparison::compareBytes(left, local, right, local, 262'144, {}, {}).offset;
    state.counters["offset"] = static_cast<double>(offset);
}
BENCHMARK(BM_CompareBytes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The texts `diff --minimal` is given too: line i of each side, all different from the other side's.
std::string worstCaseText(const char *prefix)
{
    std::string text;
    for (int line = 0; line < 4000; ++line)
        text += std::string(prefix) + " line " + std::to_string(line) + "\n";
    return text;
}

void BM_LineRowsWorstCase(benchmark::State &state)
{
    const std::string left = worstCaseText("left");
    const std::string right = worstCaseText("right");
    std::size_t rows = 0;
    for (auto _ : state)
        rows = corvane::FileComparison::lineRows(left, right, 4000)->size();
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_LineRowsWorstCase)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
