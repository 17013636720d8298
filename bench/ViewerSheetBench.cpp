// The viewer sheet on a 4 GiB file (sparse, made under $TMPDIR, a line feed every 64 bytes so that the text
// view has lines): paging through it by keys in the hex view and in the text view, each press followed by
// the window it reads being shown. Besides the time per page, each benchmark reports the longest single
// event delivery on the GUI thread over its iterations (worst_ms): the sheet must keep it within one frame
// of a 60 Hz display (16.7 ms). The first benchmark also reports the time the hex list takes to show a full
// window's 16,384 rows (show_ms), measured on the GUI thread.

#include "Corvane/Viewer/HexLinesView.h"
#include "Corvane/Viewer/ViewerSheet.h"
#include "LocalFS/LocalFileService.h"
#include "bench/BenchSupport.h"
#include "bench/GuiBenchSupport.h"

#include <benchmark/benchmark.h>

#include <QTest>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

using namespace corvane;

constexpr std::int64_t fileSize = 4LL << 30;

// The file to page through: sparse, with a line every 64 bytes in its first 64 MiB and zeros after.
const std::string &file()
{
    static const std::string path = [] {
        static bench::ScratchFolder folder;
        const std::string made = (folder.path() / "large.log").string();
        {
            std::ofstream out(made, std::ios::binary);
            std::string line(63, 'x');
            line += '\n';
            std::string block;
            for (int index = 0; index < 16384; ++index)
                block += line;
            for (int index = 0; index < 64; ++index)
                out << block;
        }
        std::filesystem::resize_file(made, fileSize);
        return made;
    }();
    return path;
}

struct OpenSheet {
    std::shared_ptr<ViewerModel> model;
    std::unique_ptr<ViewerSheet> sheet;
};

OpenSheet openSheet(ViewerModel::Mode mode)
{
    bench::timedApplication();
    OpenSheet open;
    open.model = std::make_shared<ViewerModel>(QStringLiteral("large.log"), file(),
                                               std::make_shared<LocalFileService>());
    open.sheet = std::make_unique<ViewerSheet>(open.model);
    open.sheet->show();
    bench::runEventsUntil([&] { return open.model->readGeneration() > 0 && !open.model->isLoading(); });
    open.model->setMode(mode);
    bench::runEventsUntil([&] { return open.sheet->pendingRefocuses() == 0; });
    return open;
}

void pageByKeys(benchmark::State &state, ViewerModel::Mode mode)
{
    OpenSheet open = openSheet(mode);
    ViewerSheet &sheet = *open.sheet;
    bench::timedApplication().takeWorstMs();
    double worst = 0;
    for (auto _ : state) {
        // Forward to the end, then back to the start: both directions by keys.
        const bool back = !open.model->canGoForward() || open.model->offset() >= 64 * ViewerModel::windowSize;
        const std::int64_t reads = open.model->readGeneration();
        QTest::keyClick(sheet.focusWidget(), back ? Qt::Key_Home : Qt::Key_PageDown);
        bench::runEventsUntil(
            [&] { return open.model->readGeneration() > reads && !open.model->isLoading(); });
        worst = std::max(worst, bench::timedApplication().takeWorstMs());
    }
    state.counters["worst_ms"] = worst;
}

void BM_PagingInHexByKeys(benchmark::State &state)
{
    pageByKeys(state, ViewerModel::Mode::hex);
}
BENCHMARK(BM_PagingInHexByKeys)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_PagingInTextByKeys(benchmark::State &state)
{
    pageByKeys(state, ViewerModel::Mode::text);
}
BENCHMARK(BM_PagingInTextByKeys)->Unit(benchmark::kMillisecond)->Iterations(200);

// The hex list taking a full window's rows and drawing its first screen.
void BM_HexViewOfAFullWindow(benchmark::State &state)
{
    OpenSheet open = openSheet(ViewerModel::Mode::hex);
    HexLinesView &view = *open.sheet->hexView();
    const std::vector<HexDump::Line> lines = open.model->hexLines();
    double worst = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        view.lines()->show(lines);
        view.scrollToTop();
        view.repaint();
        worst = std::max(
            worst,
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["rows"] = static_cast<double>(lines.size());
    state.counters["worst_ms"] = worst;
}
BENCHMARK(BM_HexViewOfAFullWindow)->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace
