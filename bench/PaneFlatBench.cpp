// A pane's long work over a real tree: the branch view of a folder until its walk has ended (at most 20,000
// files, fed to the pane in steps of 200), and the sizes of the folder's subfolders measured one after
// another. The tree is the folder named by CORVANE_BENCH_TREE (bench/pane-flat-compare.sh makes one and
// times `find -type f | head -n 20000` and `du -sb` beside it), or one made here when it is unset.

#include "BenchSupport.h"

#include "Corvane/Pane/PaneEntries.h"
#include "Corvane/Pane/PaneFlatView.h"
#include "Corvane/Pane/PaneModel.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Pane/PaneSizes.h"
#include "LocalFS/LocalFileService.h"
#include "Platform/UserDefaults.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

using namespace corvane;

// 24 folders of 25 subfolders with 40 files each: 24,000 files.
std::filesystem::path madeUpTree(const std::filesystem::path &root)
{
    for (int top = 0; top < 24; ++top) {
        for (int sub = 0; sub < 25; ++sub) {
            const auto folder = root / ("top-" + std::to_string(top)) / ("sub-" + std::to_string(sub));
            std::filesystem::create_directories(folder);
            for (int file = 0; file < 40; ++file)
                std::ofstream(folder / ("file-" + std::to_string(file) + ".txt"))
                    << std::string(file * 10, 'x');
        }
    }
    return root;
}

struct Setting {
    Setting()
    {
        static int argc = 1;
        static char name[] = "PaneFlatBench";
        static char *argv[] = {name, nullptr};
        static QCoreApplication application(argc, argv);
        ::setenv("XDG_CONFIG_HOME", (scratch.path() / "config").c_str(), 1);
        defaults = std::make_unique<UserDefaults>();
        const char *given = bench::environmentValue("CORVANE_BENCH_TREE");
        tree = given != nullptr ? std::filesystem::path(given) : madeUpTree(scratch.path() / "tree");
    }

    // Turns the event loop until `done` holds.
    template <typename Done> static void runUntil(Done done)
    {
        while (!done())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }

    bench::ScratchFolder scratch;
    std::unique_ptr<UserDefaults> defaults;
    std::filesystem::path tree;
};

Setting &setting()
{
    static Setting made;
    return made;
}

std::unique_ptr<PaneModel> listedPane()
{
    auto pane = std::make_unique<PaneModel>("Local", std::make_shared<LocalFileService>(),
                                            setting().tree.string(), *setting().defaults);
    const QFuture<void> loaded = pane->navigation().reload(false);
    Setting::runUntil([&] { return loaded.isFinished(); });
    return pane;
}

void BM_BranchWalk(benchmark::State &state)
{
    auto pane = listedPane();
    std::size_t found = 0;
    for (auto _ : state) {
        pane->flat().showBranch();
        Setting::runUntil([&] { return !pane->flat().isWalking(); });
        found = pane->entries().content().entries.size();
        state.PauseTiming();
        pane->flat().leave();
        Setting::runUntil([&] { return pane->entries().content().kind != PaneContent::Kind::loading; });
        state.ResumeTiming();
    }
    state.counters["files"] = static_cast<double>(found);
}
BENCHMARK(BM_BranchWalk)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FolderSizes(benchmark::State &state)
{
    auto pane = listedPane();
    for (auto _ : state) {
        pane->sizes().calculate(false);
        Setting::runUntil([&] { return !pane->sizes().isMeasuring(); });
    }
    state.counters["folders"] = static_cast<double>(pane->sizes().directorySizes().size());
}
BENCHMARK(BM_FolderSizes)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
