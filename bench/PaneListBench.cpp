// A pane's full list over a local folder of many entries (CORVANE_BENCH_FOLDER, as bench/pane-list-compare.sh
// makes it): the listing read and the rows reset, the first paint of the list, and a scroll to its last row
// painted; the resident memory the listed pane adds is reported beside them, after the list and at its peak
// while listing. Runs on the display Qt finds (the comparison script uses xvfb-run, so that painting is
// real).

#include "BenchSupport.h"

#include "Corvane/App/AppModel.h"
#include "Corvane/Pane/PaneModel.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Panes/ArrivingList.h"
#include "Corvane/Panes/PaneListingArea.h"
#include "LocalFS/LocalFileService.h"
#include "Platform/UserDefaults.h"

#include <QApplication>
#include <QEventLoop>
#include <QScrollBar>
#include <QTableView>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include <malloc.h>
#include <unistd.h>

namespace corvane {
namespace {

// The process's resident memory in bytes.
double residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(::sysconf(_SC_PAGESIZE));
}

// The process's peak resident memory in bytes since the last resetPeak.
double peakResidentBytes()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmHWM:"))
            return std::stod(line.substr(6)) * 1024.0;
    }
    return 0;
}

// Starts the peak afresh from the memory resident now, with the memory freed before given back first, so
// that each iteration measures what it adds.
void resetPeak()
{
    ::malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}

void waitFor(const QFuture<void> &future)
{
    while (!future.isFinished())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

struct Rig {
    Rig()
    {
        const char *folder = bench::environmentValue("CORVANE_BENCH_FOLDER");
        if (!folder)
            throw std::runtime_error("CORVANE_BENCH_FOLDER is not set: run bench/pane-list-compare.sh");
        location = folder;
        // The application model reads and writes its settings and database under a home of its own.
        ::setenv("HOME", home.path().c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home.path() / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home.path() / "config").c_str(), 1);
        app = std::make_unique<AppModel>();
    }

    bench::ScratchFolder home;
    std::string location;
    std::unique_ptr<AppModel> app;
};

QApplication &application()
{
    static int argc = 1;
    static char name[] = "PaneListBench";
    static char *argv[] = {name, nullptr};
    // Never destroyed: the application's background workers may still hold it when the process exits.
    static QApplication *instance = new QApplication(argc, argv);
    return *instance;
}

// Each iteration: a new pane and listing area, the folder listed (rows reset), the first paint, the scroll
// to the last row painted. The phases are user counters in seconds (means over the iterations).
void BM_FullListOfALargeFolder(benchmark::State &state)
{
    application();
    Rig rig;
    double listing = 0, firstPaint = 0, scrolled = 0, memory = 0, peak = 0;
    std::size_t rows = 0;
    for (auto _ : state) {
        resetPeak();
        const double before = residentBytes();
        PaneModel pane("bench", std::make_shared<LocalFileService>(), rig.location, rig.app->settings());
        PaneListingArea area(pane, {rig.app->sides(), rig.app->paneRequests(), rig.app->preferences(),
                                    rig.app->styling(), ArrivingList::maker(rig.app->queue())});
        area.resize(900, 700);

        auto start = std::chrono::steady_clock::now();
        waitFor(pane.navigation().reload(false));
        QCoreApplication::processEvents();
        auto end = std::chrono::steady_clock::now();
        listing += std::chrono::duration<double>(end - start).count();

        start = end;
        area.show();
        area.repaint();
        QCoreApplication::processEvents();
        end = std::chrono::steady_clock::now();
        firstPaint += std::chrono::duration<double>(end - start).count();

        start = end;
        area.fullView()->scrollToBottom();
        area.fullView()->viewport()->repaint();
        QCoreApplication::processEvents();
        end = std::chrono::steady_clock::now();
        scrolled += std::chrono::duration<double>(end - start).count();

        rows = std::size_t(area.fullView()->model()->rowCount());
        memory += residentBytes() - before;
        peak += peakResidentBytes() - before;
    }
    const double runs = double(state.iterations());
    state.counters["rows"] = double(rows);
    state.counters["listing_s"] = listing / runs;
    state.counters["first_paint_s"] = firstPaint / runs;
    state.counters["scroll_to_end_s"] = scrolled / runs;
    state.counters["resident_MiB"] = memory / runs / (1024.0 * 1024.0);
    state.counters["peak_MiB"] = peak / runs / (1024.0 * 1024.0);
}
BENCHMARK(BM_FullListOfALargeFolder)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
} // namespace corvane
