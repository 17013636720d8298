// Copies many small files through the queue into a folder that both panes show, and counts how often the
// panes list that folder again: the finished items are folded into one refresh per burst (a burst ends after
// a quarter second without a finished item), so 10,000 files should cost a handful of listings, not 10,000.
// Reports the wall time until every item has completed and until both panes list every file, the listings
// of each pane (its own reload after queueing included), the refreshes and the bursts, and the GUI thread's
// worst stall. The files are those of the folder named by CORVANE_BENCH_TREE (bench/folder-refresh-compare.sh
// makes 10,000 and times `cp -r` of them beside this), or 10,000 made here when it is unset.

#include "BenchSupport.h"
#include "GuiBenchSupport.h"

#include "Corvane/App/AppModel.h"
#include "Corvane/Pane/FolderRefresh.h"
#include "Corvane/Pane/PaneEntries.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Pane/PaneTabsModel.h"
#include "Corvane/Panes/PaneRefreshController.h"
#include "Corvane/Queue/TransfersController.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace corvane;
using Clock = std::chrono::steady_clock;

struct Setting {
    Setting()
    {
        const auto root = scratch.path();
        ::setenv("HOME", (root / "home").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
        std::filesystem::create_directories(root / "home");
        bench::timedApplication();
        const char *given = bench::environmentValue("CORVANE_BENCH_TREE");
        tree = given ? std::filesystem::path(given) : madeUpTree(root / "tree");
        for (const auto &entry : std::filesystem::directory_iterator(tree))
            files.push_back(entry.path().string());
    }
    static std::filesystem::path madeUpTree(const std::filesystem::path &folder)
    {
        std::filesystem::create_directories(folder);
        for (int file = 0; file < 10'000; ++file)
            std::ofstream(folder / ("file-" + std::to_string(file))) << file;
        return folder;
    }

    bench::ScratchFolder scratch;
    std::filesystem::path tree;
    std::vector<std::string> files;
};

void await(const QFuture<void> &future)
{
    bench::runEventsUntil([&] { return future.isFinished(); });
}

// How many bursts the finished items came in: a new one after every quiet time without one.
double burstsOf(const std::vector<Clock::time_point> &finished)
{
    double bursts = finished.empty() ? 0 : 1;
    for (std::size_t index = 1; index < finished.size(); ++index)
        bursts += finished[index] - finished[index - 1] >= FolderRefresh::quietTime;
    return bursts;
}

void BM_QueueManySmallFilesIntoAFolderBothPanesShow(benchmark::State &state)
{
    static Setting setting;
    const std::size_t count = setting.files.size();
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::filesystem::path destination = setting.scratch.path() / ("to-" + std::to_string(round++));
        std::filesystem::create_directories(destination);
        std::filesystem::remove(setting.scratch.path() / "data" / "Corvane" / "corvane.sqlite");
        AppModel model;
        await(model.start());
        PaneModel &left = model.sides().left().currentTab();
        PaneModel &right = model.sides().right().currentTab();
        await(left.navigation().navigate(destination.string()));
        await(right.navigation().navigate(destination.string()));
        const std::int64_t leftBefore = left.navigation().refreshGeneration();
        const std::int64_t rightBefore = right.navigation().refreshGeneration();
        const FolderRefresh &refresh = model.paneRefresh().folderRefresh();
        const std::int64_t refreshesBefore = refresh.refreshCount();
        std::vector<Clock::time_point> finished;
        QObject::connect(&refresh, &FolderRefresh::changed, [&](FolderRefresh::Field field) {
            if (field == FolderRefresh::Field::refreshAfterChange && refresh.refreshIsPending())
                finished.push_back(Clock::now());
        });
        const auto allListed = [&](const PaneModel &pane) {
            return pane.entries().listedNames() && pane.entries().listedNames()->size() == count;
        };
        bench::timedApplication().takeWorstMs();
        state.ResumeTiming();

        const Clock::time_point start = Clock::now();
        await(model.transfers().queueTransfer(setting.files, nullptr, left, destination.string(),
                                              TransferOperation::copy, std::nullopt));
        bench::runEventsUntil([&] { return finished.size() >= count; });
        const double completed = std::chrono::duration<double>(Clock::now() - start).count();
        bench::runEventsUntil(
            [&] { return !refresh.refreshIsPending() && allListed(left) && allListed(right); });
        const double listed = std::chrono::duration<double>(Clock::now() - start).count();

        state.PauseTiming();
        state.counters["files"] = static_cast<double>(count);
        state.counters["completed_s"] = completed;
        state.counters["listed_s"] = listed;
        state.counters["reloads_left"] =
            static_cast<double>(left.navigation().refreshGeneration() - leftBefore);
        state.counters["reloads_right"] =
            static_cast<double>(right.navigation().refreshGeneration() - rightBefore);
        state.counters["refreshes"] = static_cast<double>(refresh.refreshCount() - refreshesBefore);
        state.counters["bursts"] = burstsOf(finished);
        state.counters["worst_stall_ms"] = bench::timedApplication().takeWorstMs();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_QueueManySmallFilesIntoAFolderBothPanesShow)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

} // namespace
