/*
 * Times SyncPlan::plan over two file lists that are prepared once per process and then only read.
 * benchTrees() chooses them on its first call, from a TransferPlanner walk of two local folders or
 * from madeUpTrees(), and BM_SyncPlan fetches them ahead of its loop to keep that cost out of the
 * measurement.
 */
#include "BenchSupport.h"

#include "LocalFS/LocalFileService.h"
#include "TransferCore/Execution/TransferPlanner.h"
#include "TransferCore/Sync/SyncPlan.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

// Planning a one-way synchronisation of 100,000 files in 1,000 folders, a tenth of them different. The trees
// are listed once beforehand (only the planning is timed): from the folders named by
// CORVANE_BENCH_SYNC_SOURCE and CORVANE_BENCH_SYNC_DESTINATION (as bench/sync-compare.sh makes them for
// rsync), or made up here when those are unset.
namespace {

using namespace std::chrono_literals;

struct Trees {
    corvane::TransferPlan source;
    corvane::TransferPlan destination;
    // Matches the "/dst/" prefix of the made-up destination paths; benchTrees() replaces it with
    // the real folder when it lists one.
    std::string destinationRoot = "/dst";
};

Trees madeUpTrees()
{
    Trees trees;
    const corvane::Date time(1'700'000'000s);
    for (int folder = 0; folder < 1000; ++folder) {
        const std::string folderPath = "folder-" + std::to_string(folder);
        trees.source.directories.push_back(folderPath);
        trees.destination.directories.push_back(folderPath);
        for (int file = 0; file < 100; ++file) {
            const std::string relative = folderPath + "/file-" + std::to_string(file) + ".dat";
            const std::int64_t size = 1000 + file;
            trees.source.files.push_back({"/src/" + relative, relative, size, time, std::nullopt});
            // Times are equal on both sides, so only the size tells a changed file: file 10 is
            // 1010 bytes in the source and 1011 here, file 11 is 1011 in both. That makes 10 per
            // folder, 10,000 in all.
            trees.destination.files.push_back(
                {"/dst/" + relative, relative, file % 10 == 0 ? size + 1 : size, time, std::nullopt});
        }
    }
    return trees;
}

const Trees &benchTrees()
{
    static const Trees trees = [] {
        const char *source = corvane::bench::environmentValue("CORVANE_BENCH_SYNC_SOURCE");
        const char *destination = corvane::bench::environmentValue("CORVANE_BENCH_SYNC_DESTINATION");
        // One variable alone is not enough: both trees are then made up, so a real tree is never
        // planned against an invented one.
        if (source == nullptr || destination == nullptr)
            return madeUpTrees();
        const auto service = std::make_shared<corvane::LocalFileService>();
        return Trees{corvane::TransferPlanner{service, 64}.plan(source),
                     corvane::TransferPlanner{service, 64}.plan(destination), destination};
    }();
    return trees;
}

void BM_SyncPlan(benchmark::State &state)
{
    const Trees &trees = benchTrees();
    const corvane::SyncPlan::Options options{"", "", true, 2.0};
    std::size_t changes = 0;
    for (auto _ : state) {
        const auto entries =
            corvane::SyncPlan::plan(trees.source.files, trees.destination.files, trees.destinationRoot,
                                    trees.source.directories, trees.destination.directories, options);
        // Counted inside the loop, so this pass over the entries is timed too.
        changes = static_cast<std::size_t>(std::ranges::count_if(
            entries, [](const auto &entry) { return entry.action != corvane::SyncPlan::Action::skip; }));
    }
    state.counters["files"] = static_cast<double>(trees.source.files.size());
    state.counters["changes"] = static_cast<double>(changes);
}
BENCHMARK(BM_SyncPlan)->Unit(benchmark::kMillisecond);

} // namespace
