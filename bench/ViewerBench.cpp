// The viewer on a large file through the local file service: opening it and going to its end (the last
// 256 KiB window), and finding a term from its start. The file is the one named by CORVANE_BENCH_FILE, which
// bench/viewer-compare.sh makes (4 GiB, sparse, the term CORVANE_BENCH_TERM near its end); without it, a
// sparse file of 1 GiB is made under $TMPDIR.
//
// Besides the time, each benchmark reports the process's resident memory: its baseline once the application
// and a first model exist, and its peak (VmHWM, reset at the baseline) over the iterations, in KiB. The
// viewer holds one window whatever the file's size, so the peak should stay within a few MiB of the baseline.

#include "Corvane/Viewer/ViewerModel.h"
#include "LocalFS/LocalFileService.h"
#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFuture>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

using namespace corvane;

constexpr std::int64_t ownFileSize = 1LL << 30;

QCoreApplication &application()
{
    static int argc = 1;
    static char name[] = "ViewerBench";
    static char *argv[] = {name, nullptr};
    static QCoreApplication made(argc, argv);
    return made;
}

std::string term()
{
    const char *given = bench::environmentValue("CORVANE_BENCH_TERM");
    return given != nullptr ? given : "needle-7f3a";
}

// The file to view: the script's, or a sparse one of our own with the term 300 KiB before its end.
const std::string &file()
{
    static const std::string path = [] {
        if (const char *given = bench::environmentValue("CORVANE_BENCH_FILE"))
            return std::string(given);
        static bench::ScratchFolder folder;
        const std::string made = (folder.path() / "large.bin").string();
        std::ofstream(made, std::ios::binary).put('\0');
        std::filesystem::resize_file(made, ownFileSize);
        std::fstream stream(made, std::ios::binary | std::ios::in | std::ios::out);
        stream.seekp(ownFileSize - 300 * 1024);
        stream << term();
        return made;
    }();
    return path;
}

void await(const QFuture<void> &future)
{
    while (!future.isFinished())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

std::unique_ptr<ViewerModel> openViewer()
{
    return std::make_unique<ViewerModel>("large.bin", file(), std::make_shared<LocalFileService>());
}

// Warms up what one viewing touches once, then takes the baseline and restarts the peak from it.
std::int64_t baseline()
{
    application();
    const auto warm = openViewer();
    await(warm->start());
    bench::restartPeak();
    return bench::statusKib("VmRSS");
}

void reportMemory(benchmark::State &state, std::int64_t baselineKib)
{
    const std::int64_t peak = bench::statusKib("VmHWM");
    state.counters["baseline_kib"] = static_cast<double>(baselineKib);
    state.counters["peak_kib"] = static_cast<double>(peak);
    state.counters["growth_kib"] = static_cast<double>(peak - baselineKib);
}

void BM_ViewerOpenAndEnd(benchmark::State &state)
{
    const std::int64_t base = baseline();
    std::int64_t shownAt = -1;
    for (auto _ : state) {
        const auto viewer = openViewer();
        await(viewer->start());
        await(viewer->goToEnd());
        shownAt = viewer->offset();
        if (viewer->window().size() != static_cast<std::size_t>(ViewerModel::windowSize))
            state.SkipWithError("the last window is not whole");
    }
    state.counters["offset"] = static_cast<double>(shownAt);
    reportMemory(state, base);
}
BENCHMARK(BM_ViewerOpenAndEnd)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ViewerFind(benchmark::State &state)
{
    const std::int64_t base = baseline();
    std::int64_t hit = -1;
    for (auto _ : state) {
        const auto viewer = openViewer();
        await(viewer->start());
        viewer->setSearchTerm(QString::fromStdString(term()));
        await(viewer->findNext());
        hit = viewer->finding().lastHit.value_or(-1);
        if (hit < 0)
            state.SkipWithError("the term was not found");
    }
    state.counters["hit"] = static_cast<double>(hit);
    reportMemory(state, base);
}
BENCHMARK(BM_ViewerFind)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
