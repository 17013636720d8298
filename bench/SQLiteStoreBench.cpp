// The state store's bulk path: 10,000 transfer items saved in one transaction and loaded back, each with a
// snapshot in its JSON column. bench/compare-sqlite-store.sh runs the same work through the sqlite3 tool and
// prints the ratio.

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "SQLiteStore/SQLiteStateStore.h"

namespace {

using namespace corvane;

// Measures the two directions separately, each on its own scratch database: the save benchmark
// writes into a new one every iteration, while the load benchmark fills one up front and reads it
// again and again. Both take a job from benchJob and hand its id to benchItems, so the items
// belong to a job that is already stored.
constexpr int itemCount = 10'000;

TransferJob benchJob()
{
    return TransferJob{Uuid::random(),
                       Place::thisMachine(),
                       Place::onServer(Endpoint{"bench.example", 22, TransferProtocol::sftp}, std::nullopt),
                       {"/data"},
                       "/srv/in",
                       TransferOperation::copy,
                       ConflictPolicy::ask,
                       TransferState::queued,
                       currentDate()};
}

std::vector<TransferItem> benchItems(const Uuid &jobID)
{
    std::vector<TransferItem> items;
    items.reserve(itemCount);
    for (int index = 0; index < itemCount; ++index) {
        const std::string name = "file-" + std::to_string(index) + ".bin";
        items.push_back(TransferItem{
            Uuid::random(), jobID, "/data/" + name, "/srv/in/" + name, std::nullopt,
            SourceSnapshot{index * 1024, Date(std::chrono::seconds(1'700'000'000 + index)), std::nullopt},
            TransferState::queued, 0, VerificationLevel::unverified, index * 1024, std::nullopt});
    }
    return items;
}

void BM_SaveItemsInOneTransaction(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        // Declared before the store, so the store is destroyed first and the folder outlives it.
        const bench::ScratchFolder folder;
        SQLiteStateStore store(folder.path() / "bench.sqlite");
        const TransferJob job = benchJob();
        store.saveJob(job);
        const std::vector<TransferItem> items = benchItems(job.id);
        state.ResumeTiming();
        store.saveItems(items);
    }
    state.SetItemsProcessed(state.iterations() * itemCount);
}
BENCHMARK(BM_SaveItemsInOneTransaction)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadItems(benchmark::State &state)
{
    // One-time setup outside the loop, so it is not timed.
    const bench::ScratchFolder folder;
    SQLiteStateStore store(folder.path() / "bench.sqlite");
    const TransferJob job = benchJob();
    store.saveJob(job);
    store.saveItems(benchItems(job.id));
    for (auto _ : state) {
        const std::vector<TransferItem> loaded = store.loadItems(job.id);
        if (loaded.size() != itemCount)
            state.SkipWithError("not every item came back");
        // Keeps the compiler from dropping the loaded result as unused.
        benchmark::DoNotOptimize(loaded.data());
    }
    // Counts items rather than loads, so the reported rate is items per second.
    state.SetItemsProcessed(state.iterations() * itemCount);
}
BENCHMARK(BM_LoadItems)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
