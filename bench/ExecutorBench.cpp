// One file through the transfer executor, as the queue runs it: partial file, a sync and a stored offset
// every 8 MiB, verification, the move into place under an intent, a real state-store database.
// bench/executor-compare.sh runs it on 1 GiB beside cp + sync (local) and OpenSSH's sftp (download), and
// with checkpoints turned off, and prints the ratios.
//
//   CORVANE_BENCH_FILE          the local file to copy (LocalCopy, and the target folder of the downloads)
//   CORVANE_BENCH_SFTP_REMOTE   the file on the test sshd the downloads read (with the test-server variables
//                               CORVANE_TEST_SSH_HOST, _PORT, _USER, _KEY_ED25519)
// Each copy is written beside CORVANE_BENCH_FILE as "<source name>.executor-copy", compared with that file
// (SHA-256 of both: the server's file is a copy of it) and removed after the timed part; the database lives
// in a private temporary folder.

#include "LocalFS/LocalFileService.h"
#include "SQLiteStore/SQLiteStateStore.h"
#include "TransferCore/Execution/TransferExecutor.h"
#include "bench/BenchSupport.h"
#include "tests/SFTPAdapter/SftpTestSession.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <unistd.h>

namespace corvane {
namespace {

namespace fs = std::filesystem;

// Whether the executor takes its checkpoints (the application's 8 MiB), or never (to price them).
enum class Checkpoints { every8MiB, never };

ExecutorConfiguration configuration(Checkpoints checkpoints)
{
    ExecutorConfiguration configuration;
    if (checkpoints == Checkpoints::never)
        configuration.checkpointInterval = std::numeric_limits<std::int64_t>::max();
    return configuration;
}

// A fresh database with one job, in a private temporary folder removed at the end.
class Database {
public:
    Database()
    {
        std::string pattern = (fs::temp_directory_path() / "corvane-executor-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            folder_ = pattern;
        store_ = std::make_shared<SQLiteStateStore>(folder_ / "corvane.sqlite");
        job_.id = Uuid::random();
        job_.createdAt = currentDate();
        store_->saveJob(job_);
    }
    ~Database()
    {
        store_.reset();
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    const std::shared_ptr<SQLiteStateStore> &store() const { return store_; }

    TransferItem item(const std::string &source, const std::string &target) const
    {
        TransferItem item;
        item.id = Uuid::random();
        item.jobID = job_.id;
        item.sourcePath = source;
        item.targetPath = target;
        store_->saveItems(std::span(&item, 1));
        return item;
    }

private:
    fs::path folder_;
    std::shared_ptr<SQLiteStateStore> store_;
    TransferJob job_;
};

// Runs one item from `source` on `from` to "<target folder>/<name>.executor-copy" on the local disk.
void runCopies(benchmark::State &state, const std::function<std::shared_ptr<FileService>()> &openSource,
               const std::string &source, SideLocations locations, Checkpoints checkpoints)
{
    const char *file = bench::environmentValue("CORVANE_BENCH_FILE");
    if (file == nullptr) {
        state.SkipWithError("CORVANE_BENCH_FILE is not set");
        return;
    }
    const std::string target =
        (fs::path(file).parent_path() / fs::path(source).filename()).string() + ".executor-copy";
    const Database database;
    std::int64_t bytes = 0;
    for (auto _ : state) {
        const TransferExecutor executor =
            TransferExecutor::overServices(openSource(), std::make_shared<LocalFileService>(), locations,
                                           database.store(), nullptr, configuration(checkpoints));
        const TransferOutcome outcome =
            executor.execute(database.item(source, target), ConflictPolicy::ask, TransferOperation::copy,
                             TransferDirection::download, {});
        if (outcome.kind != TransferOutcome::Kind::completed) {
            state.SkipWithError(("the copy did not complete: " + outcome.text).c_str());
            break;
        }
        state.PauseTiming();
        LocalFileService disk;
        const bool identical =
            disk.checksum(target, std::nullopt, {}) == disk.checksum(file, std::nullopt, {});
        bytes += static_cast<std::int64_t>(fs::file_size(target));
        fs::remove(target);
        state.ResumeTiming();
        if (!identical) {
            state.SkipWithError("the copy differs from its source");
            break;
        }
    }
    state.SetBytesProcessed(bytes);
}

void localCopy(benchmark::State &state, Checkpoints checkpoints)
{
    const char *file = bench::environmentValue("CORVANE_BENCH_FILE");
    runCopies(
        state, [] { return std::make_shared<LocalFileService>(); }, file ? file : "",
        {Location::thisMachine(), Location::thisMachine()}, checkpoints);
}

void sftpDownload(benchmark::State &state, Checkpoints checkpoints)
{
    const char *remote = bench::environmentValue("CORVANE_BENCH_SFTP_REMOTE");
    for (const char *name : {"CORVANE_TEST_SSH_HOST", "CORVANE_TEST_SSH_PORT", "CORVANE_TEST_SSH_USER",
                             "CORVANE_TEST_SSH_KEY_ED25519"})
        if (bench::environmentValue(name) == nullptr || remote == nullptr) {
            state.SkipWithError("the test-server and CORVANE_BENCH_SFTP_REMOTE variables are not set");
            return;
        }
    const test::SftpServer server{bench::environmentValue("CORVANE_TEST_SSH_HOST"),
                                  std::atoll(bench::environmentValue("CORVANE_TEST_SSH_PORT")),
                                  bench::environmentValue("CORVANE_TEST_SSH_USER"),
                                  bench::environmentValue("CORVANE_TEST_SSH_KEY_ED25519"),
                                  "",
                                  ""};
    const Location serverSide =
        Location::onServer(Endpoint{server.host, server.port, TransferProtocol::sftp});
    runCopies(
        state, [&] { return test::openSftpSession(server, server.port); }, remote,
        {serverSide, Location::thisMachine()}, checkpoints);
}

BENCHMARK_CAPTURE(localCopy, checkpoints, Checkpoints::every8MiB)
    ->Name("ExecutorLocalCopy")
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(localCopy, noCheckpoints, Checkpoints::never)
    ->Name("ExecutorLocalCopyWithoutCheckpoints")
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(sftpDownload, checkpoints, Checkpoints::every8MiB)
    ->Name("ExecutorSftpDownload")
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(sftpDownload, noCheckpoints, Checkpoints::never)
    ->Name("ExecutorSftpDownloadWithoutCheckpoints")
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace corvane
