// Many small files as one job through a transfer queue, the way the application runs it: the route's own
// scheduler at the application's limits, every item through the executor (partial file, verification, move
// into place under an intent) with a real state-store database. bench/queue-compare.sh runs it on 10,000
// files of 4 KiB beside cp -r + sync (local), OpenSSH's sftp put -r / get -r (upload, download) and curl on
// one FTP session (upload, download to the test vsftpd) and prints the ratios.
//
//   CORVANE_BENCH_TREE          the folder whose files are copied (flat)
//   CORVANE_BENCH_LOCAL_TARGET  an empty local folder the local copy and the download fill (emptied again
//                               after each run)
//   CORVANE_BENCH_SFTP_TARGET   an empty folder on the test sshd the upload fills (emptied after each run;
//                               with the test-server variables CORVANE_TEST_SSH_HOST, _PORT, _USER,
//                               _KEY_ED25519)
//   CORVANE_BENCH_SFTP_TREE     the same files on the test sshd (as the server's path), which the download
//                               reads
//   CORVANE_BENCH_FTP_TARGET    an empty folder on the test vsftpd (plain FTP) the FTP upload fills, as the
//                               server shows it (below CORVANE_TEST_FTP_ROOT, which is where it is checked)
//   CORVANE_BENCH_FTP_TREE      the same files on the test vsftpd, as the server shows them
// The test sshd's side is arranged as the application arranges a server's: each transfer running at once on a
// connection of its own, up to the scheduler's per-server limit, the first one a session made before the
// clock runs (the application's live connection) and the others made while the job runs.
// The FTP side is the application's too: one session for the server, signed in before the clock runs, that
// every run shares (each transfer keeps its own connection for the next one).
// Each job's items carry what the application's listing gives them (the planned source's attributes, and the
// target's name seen absent in the emptied target folder), listed before the clock runs, as the application
// plans a job before it starts.
// A run fails unless the job completes with every file there at its size.

#include "LocalFS/LocalFileService.h"
#include "SQLiteStore/SQLiteStateStore.h"
#include "TransferCore/ConnectionPerRunProvider.h"
#include "TransferCore/Execution/TransferPlanner.h"
#include "TransferCore/Queue/TransferQueue.h"
#include "TransferCore/Queue/TransferRoute.h"
#include "bench/BenchSupport.h"
#include "bench/FtpBenchSupport.h"
#include "bench/SshBenchSupport.h"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unistd.h>

namespace corvane {
namespace {

namespace fs = std::filesystem;

// A private temporary folder for the database, removed at the end.
class ScratchDatabase {
public:
    ScratchDatabase()
    {
        std::string pattern = (fs::temp_directory_path() / "corvane-queue-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        folder_ = pattern;
        store_ = std::make_shared<SQLiteStateStore>(folder_ / "corvane.sqlite");
    }
    ~ScratchDatabase()
    {
        store_.reset();
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    const std::shared_ptr<SQLiteStateStore> &store() const { return store_; }

private:
    fs::path folder_;
    std::shared_ptr<SQLiteStateStore> store_;
};

// The files of `sourceFolder` as the application lists them before it makes a job: planned on the source's
// service, each with what the listing showed and with its target's name absent where the target folder's
// listing has no such name.
struct JobListing {
    std::vector<PlannedFile> files;
    std::vector<ListedAttributes> listed;
};

// Lists both sides through the services a job's planning uses, before the clock runs.
JobListing listJob(FileService &source, const std::string &sourceFolder, FileService &destination,
                   const std::string &targetFolder)
{
    JobListing listing;
    listing.files = TransferPlanner{std::shared_ptr<FileService>(&source, [](FileService *) {}), 0}
                        .plan(sourceFolder)
                        .files;
    std::set<std::string> taken;
    for (const RemoteEntry &entry : destination.listDirectory(targetFolder, {}))
        taken.insert(entry.name);
    for (const PlannedFile &file : listing.files) {
        ListedAttributes listed = file.listed();
        if (!taken.contains(file.relativePath))
            listed.target = ListedAttributes::Target::absent;
        listing.listed.push_back(listed);
    }
    return listing;
}

// Runs every file of `listing` (read from `sourceFolder`) into `targetFolder` as one job of a fresh queue and
// waits for the job to settle; returns its final state.
TransferState runJob(const JobListing &listing, const std::string &sourceFolder,
                     const std::string &targetFolder, const TransferRoute &route,
                     const SideLocations &locations, std::shared_ptr<FileServiceProvider> source,
                     std::shared_ptr<FileServiceProvider> destination,
                     const std::shared_ptr<StateStore> &store)
{
    auto queue = TransferQueue::create(
        std::make_shared<TransferScheduler>(SchedulerLimits{}),
        [&](std::shared_ptr<StateStore> queueStore, std::shared_ptr<EventSink> progress) {
            return TransferExecutor(source, destination, locations, std::move(queueStore),
                                    std::move(progress));
        },
        store, RetryPolicy::uniform(), TransferQueue::ConflictQuestions::notAsked, [] { return true; });

    TransferJob job;
    job.id = Uuid::random();
    job.source = Place{route.source(), std::nullopt};
    job.destination = Place{route.destination(), std::nullopt};
    job.sourceRoots = {sourceFolder};
    job.destinationRoot = targetFolder;
    job.createdAt = currentDate();
    std::vector<TransferItem> items;
    for (std::size_t index = 0; index < listing.files.size(); ++index) {
        const PlannedFile &file = listing.files[index];
        TransferItem item;
        item.id = Uuid::random();
        item.jobID = job.id;
        item.sourcePath = file.sourcePath;
        item.targetPath = targetFolder + "/" + file.relativePath;
        item.totalBytes = file.size;
        item.listed = listing.listed[index];
        items.push_back(std::move(item));
    }

    std::mutex mutex;
    std::condition_variable settled;
    std::optional<TransferState> final;
    ListenerToken token = queue->subscribe([&](const QueueEvent &event) {
        const auto *change = std::get_if<queueevent::JobChanged>(&event);
        if (change == nullptr || change->jobID != job.id ||
            (change->state != TransferState::completed && change->state != TransferState::needsAttention))
            return;
        std::lock_guard lock(mutex);
        final = change->state;
        settled.notify_all();
    });
    queue->enqueue(job, items).get();
    queue->resumeJob(job.id);
    std::unique_lock lock(mutex);
    settled.wait(lock, [&] { return final.has_value(); });
    return *final;
}

bool everyFileArrived(const fs::path &tree, const fs::path &target)
{
    for (const auto &file : fs::directory_iterator(tree))
        if (!fs::exists(target / file.path().filename()) ||
            fs::file_size(target / file.path().filename()) != file.file_size())
            return false;
    return true;
}

std::shared_ptr<FileServiceProvider> localDisk()
{
    return std::make_shared<StaticFileServiceProvider>(std::make_shared<LocalFileService>());
}

// The test sshd's side: the first connection signed in with the account's key before the clock runs, the
// others as the transfers running at once ask for them.
std::shared_ptr<FileServiceProvider> testServer(const test::SftpServer &server)
{
    return ConnectionPerRunProvider::make(
        std::make_shared<StaticFileServiceProvider>(test::openSftpSession(server, server.port)),
        [server](std::stop_token) { return test::openSftpSession(server, server.port); },
        static_cast<std::size_t>(SchedulerLimits{}.transfersPerEndpoint),
        ConnectionPerRunProvider::usualLinger);
}

void emptyFolder(const fs::path &folder)
{
    for (const auto &entry : fs::directory_iterator(folder))
        fs::remove_all(entry.path());
}

// Where a job writes: the folder as the destination's service names it, and where it is on this machine.
struct Target {
    std::string asNamed;
    fs::path onDisk;
};

// The services the job's listing is made with, before the clock runs.
struct ListedWith {
    std::shared_ptr<FileService> source;
    std::shared_ptr<FileService> destination;
};

void measure(benchmark::State &state, const fs::path &tree, const std::string &sourceFolder,
             const Target &target, const TransferRoute &route, const SideLocations &locations,
             const std::shared_ptr<FileServiceProvider> &source,
             const std::shared_ptr<FileServiceProvider> &destination, const ListedWith &listedWith)
{
    const JobListing listing =
        listJob(*listedWith.source, sourceFolder, *listedWith.destination, target.asNamed);
    for (auto _ : state) {
        ScratchDatabase database;
        const TransferState final = runJob(listing, sourceFolder, target.asNamed, route, locations, source,
                                           destination, database.store());
        state.PauseTiming();
        const bool whole = final == TransferState::completed && everyFileArrived(tree, target.onDisk);
        emptyFolder(target.onDisk);
        state.ResumeTiming();
        if (!whole) {
            state.SkipWithError("the job did not complete with every file");
            return;
        }
    }
}

void BM_QueueLocalCopy(benchmark::State &state)
{
    const char *tree = bench::environmentValue("CORVANE_BENCH_TREE");
    const char *target = bench::environmentValue("CORVANE_BENCH_LOCAL_TARGET");
    if (tree == nullptr || target == nullptr) {
        state.SkipWithError("set CORVANE_BENCH_TREE and CORVANE_BENCH_LOCAL_TARGET");
        return;
    }
    auto disk = localDisk();
    measure(state, tree, tree, {target, target},
            TransferRoute(Location::thisMachine(), Location::thisMachine()),
            {Location::thisMachine(), Location::thisMachine()}, disk, disk,
            {std::make_shared<LocalFileService>(), std::make_shared<LocalFileService>()});
}
BENCHMARK(BM_QueueLocalCopy)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QueueSftpUpload(benchmark::State &state)
{
    const char *tree = bench::environmentValue("CORVANE_BENCH_TREE");
    const char *target = bench::environmentValue("CORVANE_BENCH_SFTP_TARGET");
    const std::optional<test::SftpServer> server = bench::testSshServer();
    if (tree == nullptr || target == nullptr || !server) {
        state.SkipWithError(
            "set CORVANE_BENCH_TREE, CORVANE_BENCH_SFTP_TARGET and the test-server variables");
        return;
    }
    const Endpoint endpoint{server->host, server->port, TransferProtocol::sftp};
    measure(state, tree, tree, {target, target},
            TransferRoute(Location::thisMachine(), Location::onServer(endpoint)),
            {Location::thisMachine(), Location::onServer(endpoint)}, localDisk(), testServer(*server),
            {std::make_shared<LocalFileService>(), test::openSftpSession(*server, server->port)});
}
BENCHMARK(BM_QueueSftpUpload)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QueueSftpDownload(benchmark::State &state)
{
    const char *tree = bench::environmentValue("CORVANE_BENCH_TREE");
    const char *remoteTree = bench::environmentValue("CORVANE_BENCH_SFTP_TREE");
    const char *target = bench::environmentValue("CORVANE_BENCH_LOCAL_TARGET");
    const std::optional<test::SftpServer> server = bench::testSshServer();
    if (tree == nullptr || remoteTree == nullptr || target == nullptr || !server) {
        state.SkipWithError("set CORVANE_BENCH_TREE, CORVANE_BENCH_SFTP_TREE, CORVANE_BENCH_LOCAL_TARGET and "
                            "the test-server variables");
        return;
    }
    const Endpoint endpoint{server->host, server->port, TransferProtocol::sftp};
    measure(state, tree, remoteTree, {target, target},
            TransferRoute(Location::onServer(endpoint), Location::thisMachine()),
            {Location::onServer(endpoint), Location::thisMachine()}, testServer(*server), localDisk(),
            {test::openSftpSession(*server, server->port), std::make_shared<LocalFileService>()});
}
BENCHMARK(BM_QueueSftpDownload)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The test vsftpd's side (plain FTP), signed in before the clock runs; none without its variables.
std::shared_ptr<FTPSession> signedInFtpSession()
{
    auto session = bench::ftpBenchSession("CORVANE_TEST_FTP_PORT_PLAIN", TransferProtocol::ftp);
    if (session)
        session->homeDirectory({});
    return session;
}

void BM_QueueFtpUpload(benchmark::State &state)
{
    const char *tree = bench::environmentValue("CORVANE_BENCH_TREE");
    const char *target = bench::environmentValue("CORVANE_BENCH_FTP_TARGET");
    const char *root = bench::environmentValue("CORVANE_TEST_FTP_ROOT");
    const auto session = tree && target && root ? signedInFtpSession() : nullptr;
    if (!session) {
        state.SkipWithError("set CORVANE_BENCH_TREE, CORVANE_BENCH_FTP_TARGET and the test-server variables");
        return;
    }
    const Endpoint endpoint = session->endpoint();
    measure(state, tree, tree, {target, fs::path(root) / fs::path(target).relative_path()},
            TransferRoute(Location::thisMachine(), Location::onServer(endpoint)),
            {Location::thisMachine(), Location::onServer(endpoint)}, localDisk(),
            std::make_shared<StaticFileServiceProvider>(session),
            {std::make_shared<LocalFileService>(), session});
}
BENCHMARK(BM_QueueFtpUpload)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QueueFtpDownload(benchmark::State &state)
{
    const char *tree = bench::environmentValue("CORVANE_BENCH_TREE");
    const char *remoteTree = bench::environmentValue("CORVANE_BENCH_FTP_TREE");
    const char *target = bench::environmentValue("CORVANE_BENCH_LOCAL_TARGET");
    const auto session = tree && remoteTree && target ? signedInFtpSession() : nullptr;
    if (!session) {
        state.SkipWithError(
            "set CORVANE_BENCH_TREE, CORVANE_BENCH_FTP_TREE, CORVANE_BENCH_LOCAL_TARGET and the "
            "test-server variables");
        return;
    }
    const Endpoint endpoint = session->endpoint();
    measure(state, tree, remoteTree, {target, target},
            TransferRoute(Location::onServer(endpoint), Location::thisMachine()),
            {Location::onServer(endpoint), Location::thisMachine()},
            std::make_shared<StaticFileServiceProvider>(session), localDisk(),
            {session, std::make_shared<LocalFileService>()});
}
BENCHMARK(BM_QueueFtpDownload)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace corvane
