// The attribute sheet's "Count" over a real tree: from the press until the total is on screen. The tree is
// the folder named by CORVANE_BENCH_TREE, whose subfolders are all selected (bench/attribute-count-compare.sh
// makes 10 folders of 10,000 entries each and times `find | wc -l` beside it), or one made here when it is
// unset. Each selected folder stays within the walk's limit of 20,000 entries, so everything is counted.

#include "BenchSupport.h"

#include "Corvane/Sheets/AttributeSheet.h"
#include "LocalFS/LocalFileService.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QPushButton>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

using namespace corvane;

// 10 folders of 20 subfolders with 499 files each: 100,010 entries below the root.
std::filesystem::path madeUpTree(const std::filesystem::path &root)
{
    for (int top = 0; top < 10; ++top) {
        for (int sub = 0; sub < 20; ++sub) {
            const auto folder = root / ("top-" + std::to_string(top)) / ("sub-" + std::to_string(sub));
            std::filesystem::create_directories(folder);
            for (int file = 0; file < 499; ++file)
                std::ofstream(folder / ("file-" + std::to_string(file)));
        }
    }
    return root;
}

struct Setting {
    Setting()
    {
        static int argc = 1;
        static char name[] = "AttributeCountBench";
        static char *argv[] = {name, nullptr};
        static QApplication application(argc, argv);
        const char *given = bench::environmentValue("CORVANE_BENCH_TREE");
        tree = given != nullptr ? std::filesystem::path(given) : madeUpTree(scratch.path() / "tree");
        for (const auto &entry : std::filesystem::directory_iterator(tree)) {
            if (entry.is_directory())
                targets.push_back(
                    {RemoteEntry{entry.path().filename().string(), RemoteEntry::Kind::directory, {}, {}, {}},
                     entry.path().string()});
        }
    }

    bench::ScratchFolder scratch;
    std::filesystem::path tree;
    std::vector<AttributeChange::Target> targets;
};

Setting &setting()
{
    static Setting made;
    return made;
}

void BM_SheetCount(benchmark::State &state)
{
    const auto disk = std::make_shared<LocalFileService>();
    AttributeSheet sheet(
        setting().targets, [disk] { return disk; }, Place::thisMachine(), [](AttributeChange) {});
    sheet.recursiveBox()->click();
    std::int64_t counted = 0;
    for (auto _ : state) {
        sheet.countButton()->click();
        while (sheet.isCounting())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        counted = sheet.affected().value_or(-1);
    }
    state.counters["entries"] = static_cast<double>(counted);
}
BENCHMARK(BM_SheetCount)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
