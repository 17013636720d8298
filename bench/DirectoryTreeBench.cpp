// Unfolding a folder of 100,000 subfolders in the folder tree beside a pane: from pressing the root's chevron
// until every row is in the column's list and the column has drawn them, through the local file service
// (the strict listing, the subfolders picked, sorted and checked off the GUI thread, a node per subfolder
// made on the GUI thread). The folder is the one named by CORVANE_BENCH_FOLDER, as
// bench/directory-tree-compare.sh makes it for `ls -1v`, else one made here the same way.

#include "Corvane/Panes/DirectoryTreeView.h"
#include "LocalFS/LocalFileService.h"
#include "Platform/UserDefaults.h"
#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace {

using namespace corvane;

constexpr int subfolders = 100'000;

QApplication &application()
{
    static int argc = 1;
    static char name[] = "DirectoryTreeBench";
    static char *argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: the application's background workers may still hold it when the process exits.
    static QApplication *made = new QApplication(argc, argv);
    return *made;
}

std::string benchFolder()
{
    if (const char *given = bench::environmentValue("CORVANE_BENCH_FOLDER"))
        return given;
    static std::optional<bench::ScratchFolder> scratch;
    if (!scratch) {
        scratch.emplace();
        for (int i = 0; i < subfolders; ++i)
            std::filesystem::create_directory(scratch->path() / ("folder " + std::to_string(i)));
    }
    return scratch->path().string();
}

void BM_UnfoldHundredThousandSubfolders(benchmark::State &state)
{
    QApplication &app = application();
    const std::string folder = benchFolder();
    const bench::ScratchFolder settings;
    UserDefaults defaults(
        UserDefaults::Options{.path = QString::fromStdString((settings.path() / "settings.json").string())});
    PaneFactories factories;
    factories.tree = [](const std::string &root) { return std::make_unique<DirectoryTreeModel>(root); };
    PaneModel pane("Local", std::make_shared<LocalFileService>(), folder, defaults, factories);
    std::size_t rows = 0;
    for (auto _ : state) {
        pane.toggleDirectoryTree();
        auto &tree = dynamic_cast<DirectoryTreeModel &>(*pane.tree());
        DirectoryTreeView view(tree, pane);
        view.resize(190, 800);
        view.setAttribute(Qt::WA_DontShowOnScreen);

        QElapsedTimer clock;
        clock.start();
        view.show(); // coming into view unfolds the root
        while (!tree.root().children())
            app.processEvents(QEventLoop::WaitForMoreEvents);
        view.list()->viewport()->repaint();
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);

        rows = view.rows()->rows().size();
        pane.toggleDirectoryTree();
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_UnfoldHundredThousandSubfolders)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
