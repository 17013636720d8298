// Type-ahead in a pane of many entries: the user types a name's first letters into the listing, each key
// going through the pane's key handlers to the quick search. The pane lists CORVANE_BENCH_FOLDER (as
// bench/type-ahead-compare.sh makes it, one empty file per name of its names file). Two cases, timed per
// keystroke: typing the start of a name far down the list from the cursor on the first entry, and typing
// letters no name starts with, where every keystroke goes through the whole list and fails.

#include "BenchSupport.h"

#include "Corvane/App/AppModel.h"
#include "Corvane/Pane/PaneEntries.h"
#include "Corvane/Pane/PaneModel.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Pane/PaneSelection.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Pane/PaneTabsModel.h"
#include "Corvane/Pane/PaneTypeAhead.h"
#include "Corvane/Panes/PaneKeyHandlers.h"

#include <QApplication>
#include <QEventLoop>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

namespace corvane {
namespace {

void waitFor(const QFuture<void> &future)
{
    while (!future.isFinished())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

QApplication &application()
{
    static int argc = 1;
    static char name[] = "TypeAheadBench";
    static char *argv[] = {name, nullptr};
    // Never destroyed: the application's background workers may still hold it when the process exits.
    static QApplication *instance = new QApplication(argc, argv);
    return *instance;
}

// An application model in a home of its own whose left pane lists the folder, cursor on the first entry.
struct Rig {
    Rig()
    {
        application();
        const char *folder = bench::environmentValue("CORVANE_BENCH_FOLDER");
        if (!folder)
            throw std::runtime_error("CORVANE_BENCH_FOLDER is not set: run bench/type-ahead-compare.sh");
        ::setenv("HOME", home.path().c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home.path() / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home.path() / "config").c_str(), 1);
        app = std::make_unique<AppModel>();
        handlers = paneKeyHandlers({app->sides(), app->preferences(), app->shortcuts(), app->commands()});
        waitFor(pane().navigation().navigate(folder));
    }

    PaneModel &pane() const { return app->sides().left().currentTab(); }

    // Types `text` one character a key; the keystrokes taken.
    std::int64_t type(const std::string &text)
    {
        pane().typeAhead().end();
        pane().selection().focusEntry(pane().entries().visibleEntries().names.front());
        std::int64_t taken = 0;
        for (const char c : text) {
            const QString typed(QChar::fromLatin1(c));
            taken +=
                runPaneKeyHandlers(handlers, {KeyPress{static_cast<KeyEquivalent>(c), {}}, typed, false});
        }
        return taken;
    }

    bench::ScratchFolder home;
    std::unique_ptr<AppModel> app;
    std::vector<PaneKeyHandler> handlers;
};

Rig &rig()
{
    static Rig *made = new Rig; // listed once for both cases
    return *made;
}

void typeAndReport(benchmark::State &state, const char *text)
{
    Rig &bench = rig();
    const std::int64_t entries = std::int64_t(bench.pane().entries().visibleEntries().names.size());
    std::int64_t keystrokes = 0;
    for (auto _ : state)
        keystrokes += bench.type(text);
    state.counters["entries"] = double(entries);
    state.counters["keystrokes"] = double(keystrokes);
    state.counters["seconds_per_keystroke"] =
        benchmark::Counter(double(keystrokes), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel(bench.pane().selection().cursor().name.value_or("(parent row)"));
}

// "zeitplan4999": the last stem in the list, found after passing every other name.
void BM_TypeAheadFindsAFarName(benchmark::State &state)
{
    typeAndReport(state, "zeitplan4999");
}
BENCHMARK(BM_TypeAheadFindsAFarName)->Unit(benchmark::kMillisecond)->UseRealTime();

// "qqqqqq": no name starts with it; every keystroke fails after the whole list.
void BM_TypeAheadFindsNothing(benchmark::State &state)
{
    typeAndReport(state, "qqqqqq");
}
BENCHMARK(BM_TypeAheadFindsNothing)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace corvane
