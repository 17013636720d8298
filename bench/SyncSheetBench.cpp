// The synchronisation sheet over a plan of 100,000 files (1,000 folders of 100 files on this computer against
// an empty folder, made once per run under a scratch folder): the worst stall of the GUI thread while the
// plan arrives in the list and is first drawn, and while the list is scrolled from top to bottom in steps of
// a page and back, each step drawn. Runs on the display Qt finds, offscreen without one.
//
//   BM_SheetOneWay    the one-way plan: 100,000 "new" rows
//   BM_SheetBothWays  the two-way plan of the same trees: 100,000 "to the right" rows
//
// Counters: rows, worst_arrival_ms (the plan taken over, the list reset and drawn), worst_scroll_ms (the
// longest single event while scrolling), worst_keystroke_ms (one character typed into the exclude mask,
// which plans again, and the list drawn).

#include "BenchSupport.h"
#include "GuiBenchSupport.h"

#include "Corvane/Pane/PaneModel.h"
#include "Corvane/Sync/SyncPlanArea.h"
#include "Corvane/Sync/SyncRows.h"
#include "Corvane/Sync/SyncSheet.h"
#include "LocalFS/LocalFileService.h"
#include "Platform/UserDefaults.h"

#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace corvane {
namespace {

namespace fs = std::filesystem;

constexpr int folderCount = 1000;
constexpr int filesPerFolder = 100;

struct Trees {
    Trees()
    {
        bench::timedApplication();
        ::setenv("XDG_CONFIG_HOME", (scratch.path() / "config").c_str(), 1);
        defaults = std::make_unique<UserDefaults>();
        for (int folder = 0; folder < folderCount; ++folder) {
            const fs::path path = left / ("folder-" + std::to_string(folder));
            fs::create_directories(path);
            for (int file = 0; file < filesPerFolder; ++file)
                std::ofstream(path / ("a-file-with-a-name-of-some-length-" + std::to_string(file) + ".dat"))
                    << file;
        }
        fs::create_directories(right);
    }

    bench::ScratchFolder scratch;
    fs::path left = scratch.path() / "left";
    fs::path right = scratch.path() / "right";
    std::unique_ptr<UserDefaults> defaults;
};

Trees &trees()
{
    static Trees made;
    return made;
}

// Processes what is pending, so that the list has been laid out and drawn.
void settle()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

void measureSheet(benchmark::State &state, SyncModel::Mode mode)
{
    bench::TimedApplication &app = bench::timedApplication();
    Trees &made = trees();
    double worstArrival = 0;
    double worstScroll = 0;
    double worstKeystroke = 0;
    int rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        PaneModel left("Left", std::make_shared<LocalFileService>(), made.left.string(), *made.defaults);
        PaneModel right("Right", std::make_shared<LocalFileService>(), made.right.string(), *made.defaults);
        auto model = std::make_shared<SyncModel>(left, right, nullptr);
        SyncSheet sheet(
            model, [](auto, auto) {}, [](auto, auto) {});
        sheet.show();
        if (mode == SyncModel::Mode::bothWays)
            sheet.bothWaysButton()->click();
        settle();
        state.ResumeTiming();

        // The walk runs on the background helper; what is timed on the GUI thread is its outcome applied.
        sheet.scanButton()->click();
        app.takeWorstMs();
        bench::runEventsUntil([&] { return model->found().scanned && !model->isWorking(); });
        settle();
        worstArrival = std::max(worstArrival, app.takeWorstMs());
        rows = sheet.planArea()->rows()->rowCount();

        QScrollBar *bar = sheet.planArea()->list()->verticalScrollBar();
        for (int value = 0; value <= bar->maximum(); value += std::max(1, bar->pageStep() * 50)) {
            bar->setValue(value);
            settle();
        }
        bar->setValue(bar->maximum());
        settle();
        for (int value = bar->maximum(); value >= 0; value -= std::max(1, bar->pageStep() * 50)) {
            bar->setValue(value);
            settle();
        }
        worstScroll = std::max(worstScroll, app.takeWorstMs());

        QLineEdit *exclude =
            mode == SyncModel::Mode::bothWays ? sheet.bothWaysExcludeEdit() : sheet.excludeEdit();
        for (const Qt::Key key : {Qt::Key_Asterisk, Qt::Key_Period, Qt::Key_X}) {
            QTest::keyClick(exclude, key);
            settle();
        }
        worstKeystroke = std::max(worstKeystroke, app.takeWorstMs());
        state.PauseTiming();
        sheet.reject();
        settle();
        state.ResumeTiming();
    }
    state.counters["rows"] = rows;
    state.counters["worst_arrival_ms"] = worstArrival;
    state.counters["worst_scroll_ms"] = worstScroll;
    state.counters["worst_keystroke_ms"] = worstKeystroke;
}

void BM_SheetOneWay(benchmark::State &state)
{
    measureSheet(state, SyncModel::Mode::oneWay);
}
BENCHMARK(BM_SheetOneWay)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_SheetBothWays(benchmark::State &state)
{
    measureSheet(state, SyncModel::Mode::bothWays);
}
BENCHMARK(BM_SheetBothWays)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
} // namespace corvane
