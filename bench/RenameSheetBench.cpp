// One edit of the batch-rename sheet's pattern with 10,000 camera names (IMG_00001.JPG, ...), from the typed
// character to the redrawn preview: the new plan, the preview model, the summary and one paint of the list.
// A user types into this field, so an edit must stay within a 60 Hz frame (16 ms). BM_RenamePlan in
// RenamePlanBench times the plan alone, for comparison.

#include "Corvane/Assistant/AssistantSupport.h"
#include "Corvane/Sheets/RenameSheet.h"
#include "bench/GuiBenchSupport.h"

#include <benchmark/benchmark.h>

#include <QLineEdit>
#include <QListView>
#include <QTest>

#include <cstdio>

namespace {

using namespace corvane;

void BM_RenameSheetEdit(benchmark::State &state)
{
    bench::timedApplication();
    const auto count = static_cast<std::size_t>(state.range(0));
    std::vector<RenamePlan::Source> sources;
    std::vector<std::string> existing;
    for (std::size_t i = 1; i <= count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "IMG_%05zu.JPG", i);
        sources.push_back(RenamePlan::Source{name, std::nullopt});
        existing.emplace_back(name);
    }
    RenameSheet sheet(
        std::move(sources), std::move(existing), [](auto) {}, lazyAssistantState(nullptr));
    sheet.show();
    QCoreApplication::processEvents();
    QLineEdit *pattern = sheet.patternEdit();
    pattern->setFocus();
    pattern->end(false);
    bool typed = false;
    for (auto _ : state) {
        // One character typed, or taken back: the plan changes every time.
        if (typed)
            QTest::keyClick(pattern, Qt::Key_Backspace);
        else
            QTest::keyClick(pattern, Qt::Key_X);
        typed = !typed;
        sheet.previewView()->viewport()->repaint();
    }
    state.counters["changes"] = static_cast<double>(sheet.changes().size());
    state.counters["worstStallMs"] = bench::timedApplication().takeWorstMs();
}
BENCHMARK(BM_RenameSheetEdit)->Arg(1000)->Arg(10000)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
