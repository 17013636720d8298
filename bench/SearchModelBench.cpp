// The find-files model searching a folder tree for a term, from start() until its summary is applied on the
// GUI thread: the walk, the name test and the content search of every file, one after the other, with the
// results batched onto the GUI thread. The tree is CORVANE_BENCH_FOLDER (bench/search-model-compare.sh makes
// 20,000 small text files in 100 folders and times `find … | xargs grep -lF` over them beside it), or 2,000
// files made here when it is unset; the term is CORVANE_BENCH_TERM, "needle" when unset. The counters are the
// files found and the worst stall of the GUI thread.

#include "BenchSupport.h"
#include "GuiBenchSupport.h"

#include "Corvane/FileTools/SearchModel.h"
#include "Corvane/Pane/PaneModel.h"
#include "LocalFS/LocalFileService.h"
#include "Platform/UserDefaults.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

using namespace corvane;

std::filesystem::path madeUpTree(const std::filesystem::path &root)
{
    for (int file = 0; file < 2'000; ++file) {
        const std::filesystem::path folder = root / ("folder-" + std::to_string(file % 20));
        std::filesystem::create_directories(folder);
        std::ofstream(folder / ("file-" + std::to_string(file) + ".txt"))
            << "some words that never spell the term\n"
            << (file % 10 == 0 ? "a needle\n" : "hay\n");
    }
    return root;
}

struct Setting {
    Setting()
    {
        static int argc = 1;
        static char name[] = "SearchModelBench";
        static char *argv[] = {name, nullptr};
        static bench::TimedApplication application(argc, argv);
        app = &application;
        ::setenv("XDG_CONFIG_HOME", (scratch.path() / "config").c_str(), 1);
        defaults = std::make_unique<UserDefaults>();
        const char *given = bench::environmentValue("CORVANE_BENCH_FOLDER");
        folder = given != nullptr ? std::filesystem::path(given) : madeUpTree(scratch.path() / "tree");
        const char *term = bench::environmentValue("CORVANE_BENCH_TERM");
        containing = term != nullptr ? term : "needle";
        pane = std::make_unique<PaneModel>("Local", std::make_shared<LocalFileService>(), folder.string(),
                                           *defaults);
    }

    bench::ScratchFolder scratch;
    bench::TimedApplication *app = nullptr;
    std::unique_ptr<UserDefaults> defaults;
    std::filesystem::path folder;
    std::string containing;
    std::unique_ptr<PaneModel> pane;
};

Setting &setting()
{
    static Setting made;
    return made;
}

void BM_SearchModelFindsTerm(benchmark::State &state)
{
    SearchModel model(*setting().pane);
    SearchQuery query;
    query.containing = setting().containing;
    query.contentOptions.isCaseSensitive = true; // as grep -F
    model.setQuery(query);
    double worst = 0;
    for (auto _ : state) {
        setting().app->takeWorstMs();
        model.start();
        while (model.isSearching())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        worst = std::max(worst, setting().app->takeWorstMs());
    }
    state.counters["found"] = static_cast<double>(model.results().size());
    state.counters["worstStallMs"] = worst;
}
BENCHMARK(BM_SearchModelFindsTerm)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
