// The time from asking the queue model to copy a folder tree until its job has started: every source
// examined, the tree planned and its folders made, the job and all its items stored, the rows rebuilt. The
// tree is the folder named by CORVANE_BENCH_TREE (bench/queue-transfer-compare.sh makes one of 20,000 files
// and times `find | wc -l` of it beside this), or one made here when it is unset. Each round copies into a
// new folder with a new database.

#include "BenchSupport.h"

#include "Corvane/Queue/QueueModel.h"
#include "SQLiteStore/SQLiteStateStore.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

using namespace corvane;

// 20 folders of 1,000 small files: 20,000 files.
std::filesystem::path madeUpTree(const std::filesystem::path &root)
{
    for (int folder = 0; folder < 20; ++folder) {
        const auto path = root / ("folder-" + std::to_string(folder));
        std::filesystem::create_directories(path);
        for (int file = 0; file < 1000; ++file)
            std::ofstream(path / ("file-" + std::to_string(file))) << file;
    }
    return root;
}

struct Setting {
    Setting()
    {
        static int argc = 1;
        static char name[] = "QueueTransferBench";
        static char *argv[] = {name, nullptr};
        static QCoreApplication application(argc, argv);
        const char *given = bench::environmentValue("CORVANE_BENCH_TREE");
        tree = given ? std::filesystem::path(given) : madeUpTree(scratch.path() / "tree");
    }

    bench::ScratchFolder scratch;
    std::filesystem::path tree;
};

void BM_QueueTreeUntilStarted(benchmark::State &state)
{
    static Setting setting;
    int round = 0;
    std::size_t items = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::filesystem::path place = setting.scratch.path() / ("round-" + std::to_string(round++));
        std::filesystem::create_directories(place / "to");
        auto store = std::make_shared<SQLiteStateStore>(place / "corvane.sqlite");
        QueueModel model(store, nullptr, [] { return true; });
        TransferRequest request;
        request.sources = {setting.tree.string()};
        request.terms.source = QueueSide::thisMachine();
        request.terms.destination = QueueSide::thisMachine();
        request.terms.destinationRoot = (place / "to").string();
        QEventLoop loop;
        state.ResumeTiming();

        model.jobs().enqueueTransfer(request, [&](std::optional<Uuid>) { loop.quit(); });
        loop.exec();

        state.PauseTiming();
        items = static_cast<std::size_t>(model.rowCount());
        model.transferQueues().cancelAll();
        state.ResumeTiming();
    }
    state.counters["items"] = static_cast<double>(items);
}
BENCHMARK(BM_QueueTreeUntilStarted)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
