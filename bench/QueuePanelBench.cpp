// The queue model with the queue panel and an arriving list attached, over 10,000 rows:
//   BM_ScrollTenThousandRows  the panel (QueueView, 1100 by 180) over 10,000 rows in every section, scrolled
//                             from the first row to the last a page at a time, each page painted; reports the
//                             mean and worst page and the time of the first paint after the rows arrive.
//   BM_LocalCopyWithViewsAttached
//                             10,000 files of 4 KiB copied this machine to this machine through the model's
//                             queue while the panel and an arriving list on the target folder are shown (and,
//                             for comparison, with the model alone);
//                             reports the run's time, the state and progress changes the GUI thread took per
//                             second, and its worst stall (a 5 ms timer's worst lateness).
// Runs on the display Qt finds (under xvfb-run painting is real):
//   xvfb-run -a -s "-screen 0 1400x900x24" build/bench/QueuePanelBench

#include "BenchSupport.h"

#include "Corvane/Interaction/InteractionCenter.h"
#include "Corvane/Panes/ArrivingList.h"
#include "Corvane/Queue/QueueModel.h"
#include "Corvane/Queue/QueueView.h"
#include "SQLiteStore/SQLiteStateStore.h"
#include "TransferCore/SideKey.h"
#include "tests/Corvane/Queue/QueueRowsFixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <optional>

namespace corvane {
namespace {

using Clock = std::chrono::steady_clock;

QApplication &application()
{
    static int argc = 1;
    static char name[] = "QueuePanelBench";
    static char *argv[] = {name, nullptr};
    // Never destroyed: the queues' threads may still hold it when the process exits.
    static QApplication *instance = new QApplication(argc, argv);
    return *instance;
}

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Rig {
    bench::ScratchFolder folder;
    std::shared_ptr<SQLiteStateStore> store =
        std::make_shared<SQLiteStateStore>(folder.path() / "corvane.sqlite");
    InteractionCenter center;
    QueueModel model{store, &center, [] { return true; }};
};

void BM_ScrollTenThousandRows(benchmark::State &state)
{
    application();
    double firstPaint = 0, meanPage = 0, worstPage = 0;
    int pages = 0;
    for (auto _ : state) {
        Rig rig;
        QueueView view(rig.model, [] {});
        view.resize(1100, 180);
        view.show();
        QCoreApplication::processEvents();
        const TransferState states[] = {TransferState::queued,    TransferState::transferring,
                                        TransferState::paused,    TransferState::failed,
                                        TransferState::completed, TransferState::verifying,
                                        TransferState::cancelled};
        std::vector<test::FixtureItem> items;
        for (int index = 0; index < 10'000; ++index)
            items.push_back({"file-" + std::to_string(index) + ".dat", states[index % 7], 1024, 4096});
        if (!test::enqueueFixture(rig.model, (rig.folder.path() / "from").string(),
                                  (rig.folder.path() / "to").string(), items)) {
            state.SkipWithError("the rows never came");
            return;
        }
        auto start = Clock::now();
        view.list()->viewport()->repaint();
        QCoreApplication::processEvents();
        firstPaint += secondsSince(start);

        QScrollBar &bar = *view.list()->verticalScrollBar();
        double total = 0, worst = 0;
        int steps = 0;
        for (int value = 0; value <= bar.maximum(); value += std::max(1, bar.pageStep())) {
            start = Clock::now();
            bar.setValue(value);
            view.list()->viewport()->repaint();
            const double took = secondsSince(start);
            total += took;
            worst = std::max(worst, took);
            ++steps;
        }
        meanPage += total / steps;
        worstPage = std::max(worstPage, worst);
        pages = steps;
    }
    const double runs = double(state.iterations());
    state.counters["pages"] = pages;
    state.counters["first_paint_ms"] = firstPaint / runs * 1000;
    state.counters["mean_page_ms"] = meanPage / runs * 1000;
    state.counters["worst_page_ms"] = worstPage * 1000;
}
BENCHMARK(BM_ScrollTenThousandRows)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_LocalCopyWithViewsAttached(benchmark::State &state)
{
    application();
    double seconds = 0, changesPerSecond = 0, worstStall = 0;
    for (auto _ : state) {
        Rig rig;
        const auto from = rig.folder.path() / "from";
        const auto to = rig.folder.path() / "to";
        std::filesystem::create_directories(from);
        std::filesystem::create_directories(to);
        const std::string bytes(4096, 'q');
        std::vector<test::FixtureItem> items;
        for (int index = 0; index < 10'000; ++index) {
            const std::string name = "file-" + std::to_string(index);
            std::ofstream(from / name, std::ios::binary) << bytes;
            items.push_back({name, TransferState::queued, 0, 4096});
        }
        const bool attached = state.range(0) != 0;
        std::optional<QueueView> view;
        std::optional<ArrivingList> arriving;
        if (attached) {
            view.emplace(rig.model, [] {});
            view->resize(1100, 180);
            view->show();
            arriving.emplace(rig.model);
            arriving->resize(600, 120);
            arriving->follow(to.string(), std::string(localSideKey));
        }
        if (!test::enqueueFixture(rig.model, from.string(), to.string(), items)) {
            state.SkipWithError("the rows never came");
            return;
        }
        long changes = 0;
        QObject::connect(&rig.model, &QAbstractItemModel::dataChanged, [&] { ++changes; });
        double worst = 0;
        QElapsedTimer sinceTick;
        QTimer ticker;
        ticker.setInterval(5);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            worst = std::max(worst, (sinceTick.nsecsElapsed() / 1e9) - 0.005);
            sinceTick.restart();
        });
        const auto start = Clock::now();
        sinceTick.start();
        ticker.start();
        rig.model.transferQueues().queues().front()->resumeJob(rig.model.rows().front().jobID);
        while (!std::ranges::all_of(
            rig.model.rows(), [](const QueueRow &row) { return row.state == TransferState::completed; }))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const double took = secondsSince(start);
        ticker.stop();
        seconds += took;
        changesPerSecond += double(changes) / took;
        worstStall = std::max(worstStall, worst);
    }
    const double runs = double(state.iterations());
    state.counters["copy_s"] = seconds / runs;
    state.counters["row_changes_per_s"] = changesPerSecond / runs;
    state.counters["worst_stall_ms"] = worstStall * 1000;
}
// Argument 1: the panel and an arriving list attached; 0: the model alone, for comparison on the same
// machine.
BENCHMARK(BM_LocalCopyWithViewsAttached)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

} // namespace
} // namespace corvane
