// The synchronisation model's scan and re-check, from the call until the outcome is applied on the GUI
// thread. The trees are those bench/sync-model-compare.sh makes (10,000 files in 1,000 folders, the same
// tree on this computer and in a folder of the test sshd); without its variables, a tree of 2,000 files in
// 200 folders is made here and only the local scan runs.
//   CORVANE_BENCH_SYNC_LOCAL   the tree on this computer
//   CORVANE_BENCH_SYNC_EMPTY   an empty folder of this computer (the other side of a scan of one tree)
//   CORVANE_BENCH_SYNC_REMOTE  the same tree on the sshd (with the CORVANE_TEST_SSH_* variables)
//
// BM_ScanLocal: a one-way scan of the local tree against the empty folder (what `find -printf` does).
// BM_ScanSftp: the same of the server's tree over SFTP (what `ssh … find -printf` does).
// BM_RecheckBothWays: the two-way re-check of the plan of the local tree against the server's (one stat of
// each side of every file), after an untimed scan.

#include "BenchSupport.h"
#include "GuiBenchSupport.h"
#include "SshBenchSupport.h"

#include "Corvane/Pane/PaneModel.h"
#include "Corvane/Sync/SyncModel.h"
#include "LocalFS/LocalFileService.h"
#include "Platform/UserDefaults.h"

#include <benchmark/benchmark.h>

#include <QEventLoop>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

using namespace corvane;

void makeTree(const std::filesystem::path &root, int folders, int perFolder)
{
    for (int folder = 0; folder < folders; ++folder) {
        const auto path =
            root / ("folder-" + std::to_string(folder / 10)) / ("sub-" + std::to_string(folder));
        std::filesystem::create_directories(path);
        for (int file = 0; file < perFolder; ++file)
            std::ofstream(path / ("file-" + std::to_string(file) + ".dat")) << file;
    }
}

struct Setting {
    Setting()
    {
        static int argc = 1;
        static char name[] = "SyncModelBench";
        static char *argv[] = {name, nullptr};
        static bench::TimedApplication application(argc, argv);
        ::setenv("XDG_CONFIG_HOME", (scratch.path() / "config").c_str(), 1);
        defaults = std::make_unique<UserDefaults>();
        const char *local = bench::environmentValue("CORVANE_BENCH_SYNC_LOCAL");
        const char *empty = bench::environmentValue("CORVANE_BENCH_SYNC_EMPTY");
        if (local != nullptr && empty != nullptr) {
            localTree = local;
            emptyFolder = empty;
        } else {
            localTree = scratch.path() / "tree";
            emptyFolder = scratch.path() / "empty";
            makeTree(localTree, 200, 10);
            std::filesystem::create_directories(emptyFolder);
        }
        const char *remote = bench::environmentValue("CORVANE_BENCH_SYNC_REMOTE");
        if (const auto server = bench::testSshServer(); server && remote != nullptr) {
            remoteTree = remote;
            session = test::openSftpSession(*server, server->port);
        }
    }

    std::unique_ptr<PaneModel> localPane(const std::filesystem::path &folder) const
    {
        return std::make_unique<PaneModel>("Local", std::make_shared<LocalFileService>(), folder.string(),
                                           *defaults);
    }
    std::unique_ptr<PaneModel> serverPane() const
    {
        auto pane = std::make_unique<PaneModel>("Server", session, remoteTree, *defaults);
        pane->setProfile(ConnectionProfile({.id = Uuid::random(),
                                            .name = "Bench server",
                                            .endpoint = Endpoint{"127.0.0.1", 22, TransferProtocol::sftp},
                                            .username = "bench",
                                            .remotePath = ""}));
        return pane;
    }

    bench::ScratchFolder scratch;
    std::unique_ptr<UserDefaults> defaults;
    std::filesystem::path localTree;
    std::filesystem::path emptyFolder;
    std::string remoteTree;
    std::shared_ptr<FileService> session;
};

Setting &setting()
{
    static Setting made;
    return made;
}

template <typename T> void await(const QFuture<T> &future)
{
    while (!future.isFinished())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void scanRepeatedly(benchmark::State &state, SyncModel &model)
{
    for (auto _ : state)
        await(model.scan());
    state.counters["files"] = static_cast<double>(model.found().sourceFiles.size());
    state.counters["folders"] = static_cast<double>(model.found().sourceDirectories.size());
    state.counters["worstStallMs"] = static_cast<bench::TimedApplication *>(qApp)->takeWorstMs();
}

void BM_ScanLocal(benchmark::State &state)
{
    const auto source = setting().localPane(setting().localTree);
    const auto destination = setting().localPane(setting().emptyFolder);
    SyncModel model(*source, *destination, nullptr);
    scanRepeatedly(state, model);
}
BENCHMARK(BM_ScanLocal)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ScanSftp(benchmark::State &state)
{
    if (!setting().session) {
        state.SkipWithError("no test sshd (run bench/sync-model-compare.sh)");
        return;
    }
    const auto source = setting().serverPane();
    const auto destination = setting().localPane(setting().emptyFolder);
    SyncModel model(*source, *destination, nullptr);
    scanRepeatedly(state, model);
}
BENCHMARK(BM_ScanSftp)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RecheckBothWays(benchmark::State &state)
{
    if (!setting().session) {
        state.SkipWithError("no test sshd (run bench/sync-model-compare.sh)");
        return;
    }
    const auto left = setting().localPane(setting().localTree);
    const auto right = setting().serverPane();
    SyncModel model(*left, *right, nullptr);
    model.setMode(SyncModel::Mode::bothWays);
    await(model.scan());
    for (auto _ : state)
        await(model.recheckBothWays());
    state.counters["entries"] = static_cast<double>(model.found().bothWaysPlan.size());
    state.counters["stale"] = static_cast<double>(model.found().stale.size());
}
BENCHMARK(BM_RecheckBothWays)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
