// Two-way synchronisation at scale: planning 100,000 paths against a 100,000-entry baseline (a tenth of them
// changed on one side), and saving and loading that baseline through the state store. bench/twoway-compare.sh
// puts the same rows into SQLite with the sqlite3 tool's .import and prints the ratios.

#include "SQLiteStore/SQLiteStateStore.h"
#include "TransferCore/Sync/SyncPair.h"
#include "TransferCore/Sync/TwoWaySyncPlan.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace corvane;
using namespace std::chrono_literals;

constexpr int pathCount = 100'000;
const Date baselineTime(1'700'000'000s);

// The same rows as bench/twoway-compare.sh writes for sqlite3: path "folder-<i / 100>/file-<i>.dat", both
// sizes 1000 + i % 1000, both times 1,700,000,000 + i.
std::string benchPath(int index)
{
    return "folder-" + std::to_string(index / 100) + "/file-" + std::to_string(index) + ".dat";
}

TwoWaySync::Baseline benchBaseline()
{
    TwoWaySync::Baseline baseline;
    for (int index = 0; index < pathCount; ++index) {
        const TwoWaySync::Snapshot snapshot{1000 + index % 1000, baselineTime + std::chrono::seconds(index)};
        baseline.emplace_hint(baseline.end(), benchPath(index),
                              TwoWaySync::BaselineEntry{snapshot, snapshot});
    }
    return baseline;
}

const SyncPair pair = SyncPair::make("local", "/Users/bench/b", "local", "/Users/bench/a");

void BM_TwoWayPlan(benchmark::State &state)
{
    const TwoWaySync::Baseline baseline = benchBaseline();
    std::vector<PlannedFile> left;
    std::vector<PlannedFile> right;
    for (int index = 0; index < pathCount; ++index) {
        const std::string path = benchPath(index);
        const std::int64_t size = 1000 + index % 1000;
        const Date time = baselineTime + std::chrono::seconds(index);
        left.push_back({"/a/" + path, path, index % 10 == 0 ? size + 1 : size, time, std::nullopt});
        right.push_back({"/b/" + path, path, size, time, std::nullopt});
    }
    const TwoWaySync::Options options{"", "", true, 2.0, false};
    for (auto _ : state)
        benchmark::DoNotOptimize(TwoWaySync::plan(left, right, "/a", "/b", baseline, options));
}
BENCHMARK(BM_TwoWayPlan)->Unit(benchmark::kMillisecond);

void BM_BaselineSave(benchmark::State &state)
{
    const TwoWaySync::Baseline baseline = benchBaseline();
    bench::ScratchFolder folder;
    SQLiteStateStore store(folder.path() / "corvane.sqlite");
    for (auto _ : state)
        store.saveBaseline(baseline, pair);
}
BENCHMARK(BM_BaselineSave)->Unit(benchmark::kMillisecond);

void BM_BaselineLoad(benchmark::State &state)
{
    bench::ScratchFolder folder;
    SQLiteStateStore store(folder.path() / "corvane.sqlite");
    store.saveBaseline(benchBaseline(), pair);
    for (auto _ : state) {
        const auto loaded = store.loadBaseline(pair);
        if (loaded.size() != pathCount)
            state.SkipWithError("the baseline did not load whole");
    }
}
BENCHMARK(BM_BaselineLoad)->Unit(benchmark::kMillisecond);

} // namespace
