// The transfer queue against the test sshd: jobs uploaded and downloaded through a queue arrive byte for
// byte; and a server that stops answering mid-run (a relay in front of the sshd is closed, then opened again
// on the same port) leaves the cut-off items waiting for their retries, which finish once it is back.

#include "TransferCore/ConnectionPerRunProvider.h"
#include "tests/SFTPAdapter/ServerProcesses.h"
#include "tests/SFTPAdapter/SftpFreezableRelay.h"
#include "tests/SFTPAdapter/SftpTestServer.h"
#include "tests/TransferCore/Execution/HookedFileService.h"
#include "tests/TransferCore/Queue/QueueTestSupport.h"

#include <future>
#include <set>

#include <unistd.h>

namespace corvane::test {
namespace {

using State = TransferState;

// Hands out one SFTP session on `port` of the test server, signing in again after the session it gave was
// reported broken, as the application's connections do.
class ReconnectingSftpProvider final : public FileServiceProvider {
public:
    ReconnectingSftpProvider(SftpServer server, std::int64_t port) : server_(std::move(server)), port_(port)
    {}

    std::shared_ptr<FileService> service(std::stop_token) override
    {
        std::lock_guard lock(mutex_);
        if (!current_) {
            current_ = openSftpSession(server_, port_);
            ++connections_;
        }
        return current_;
    }
    void invalidate(const std::shared_ptr<FileService> &service) noexcept override
    {
        std::lock_guard lock(mutex_);
        if (service == current_)
            current_.reset();
    }
    int connections()
    {
        std::lock_guard lock(mutex_);
        return connections_;
    }

private:
    SftpServer server_;
    std::int64_t port_;
    std::mutex mutex_;
    std::shared_ptr<FileService> current_;
    int connections_ = 0;
};

class ServerQueueSftpTest : public SftpServerTest {
protected:
    ~ServerQueueSftpTest() override
    {
        events.reset();
        if (queue)
            release(queue);
    }

    // A queue of one route between this machine's `local` folder and the server, its scheduler at the
    // application's limits, retries timed by `retryClock`.
    void startQueue(TransferRoute route, std::shared_ptr<FileServiceProvider> server,
                    std::shared_ptr<const ContinuousClock> retryClock,
                    std::shared_ptr<FileService> localDisk = std::make_shared<LocalFileService>())
    {
        const Endpoint endpoint = route.server().value_or(Endpoint{});
        const Location serverSide = Location::onServer(endpoint);
        const bool upload = route.direction() == TransferDirection::upload;
        auto disk = std::make_shared<StaticFileServiceProvider>(std::move(localDisk));
        std::shared_ptr<FileServiceProvider> from =
            upload ? std::shared_ptr<FileServiceProvider>(disk) : server;
        std::shared_ptr<FileServiceProvider> to =
            upload ? server : std::shared_ptr<FileServiceProvider>(disk);
        const SideLocations locations{upload ? Location::thisMachine() : serverSide,
                                      upload ? serverSide : Location::thisMachine()};
        queue = TransferQueue::create(
            std::make_shared<TransferScheduler>(SchedulerLimits{4, 2, 2}),
            [&](std::shared_ptr<StateStore> queueStore, std::shared_ptr<EventSink> progress) {
                return TransferExecutor(from, to, locations, std::move(queueStore), std::move(progress));
            },
            store, RetryPolicy([](double, double) { return 0.0; }),
            TransferQueue::ConflictQuestions::notAsked, [] { return true; }, std::move(retryClock));
        events = std::make_unique<EventLog>(*queue);
        job = TransferJob{};
        job.id = Uuid::random();
        job.source = Place{route.source(), std::nullopt};
        job.destination = Place{route.destination(), std::nullopt};
        job.createdAt = currentDate();
    }

    std::vector<TransferItem> itemsFor(const std::vector<std::string> &names, const std::string &fromFolder,
                                       const std::string &toFolder) const
    {
        std::vector<TransferItem> items;
        for (const std::string &name : names) {
            TransferItem item;
            item.id = Uuid::random();
            item.jobID = job.id;
            item.sourcePath = fromFolder + "/" + name;
            item.targetPath = toFolder + "/" + name;
            item.totalBytes = static_cast<std::int64_t>(std::filesystem::file_size(item.sourcePath));
            items.push_back(std::move(item));
        }
        return items;
    }

    // `count` files of varied sizes in the server's scratch folder or in `local`.
    std::vector<std::string> makeFiles(int count, bool onServer)
    {
        std::vector<std::string> names;
        for (int index = 0; index < count; ++index) {
            const std::string name = "file-" + std::to_string(index);
            const std::string content = patternBytes(static_cast<std::size_t>(index) * 37'000 % 3'000'000,
                                                     static_cast<unsigned>(index));
            if (onServer)
                folder->makeFile(name, content);
            else
                writeFile(local / name, content);
            names.push_back(name);
        }
        return names;
    }

    TempFolder local;
    std::shared_ptr<QueueStore> store = std::make_shared<QueueStore>(local / "corvane.sqlite");
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::unique_ptr<TransferQueue> queue;
    std::unique_ptr<EventLog> events;
    TransferJob job;
};

TEST_F(ServerQueueSftpTest, JobsUploadedAndDownloadedThroughTheQueueArriveWhole)
{
    const Endpoint endpoint{server.host, server.port, TransferProtocol::sftp};
    const std::vector<std::string> names = makeFiles(24, false);
    std::filesystem::create_directory(local / "back");
    const std::string serverFolder = folder->makeFolder("in");

    // Retried on the real clock, as the application retries what fails on the way.
    startQueue(TransferRoute(Location::thisMachine(), Location::onServer(endpoint)),
               std::make_shared<StaticFileServiceProvider>(session), BootClock::shared());
    queue->enqueue(job, itemsFor(names, local.path().string(), serverFolder)).get();
    queue->resumeJob(job.id);
    ASSERT_TRUE(events->waitForJob(job.id, State::completed))
        << testing::PrintToString(queue->orderedEntries());
    for (const std::string &name : names)
        EXPECT_EQ(sha256sum(serverFolder + "/" + name), sha256sum(local / name)) << name;

    events.reset();
    release(queue);
    startQueue(TransferRoute(Location::onServer(endpoint), Location::thisMachine()),
               std::make_shared<StaticFileServiceProvider>(session), BootClock::shared());
    queue->enqueue(job, itemsFor(names, serverFolder, (local / "back").string())).get();
    queue->resumeJob(job.id);
    ASSERT_TRUE(events->waitForJob(job.id, State::completed))
        << testing::PrintToString(queue->orderedEntries());
    for (const std::string &name : names)
        EXPECT_EQ(sha256sum(local / "back" / name), sha256sum(local / name)) << name;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(serverFolder), {}),
              static_cast<std::ptrdiff_t>(names.size()))
        << "no partial file is left on the server";
    EXPECT_EQ(queue->illegalTransitionCount(), 0);
}

// Small files listed on the server, with nothing of their names here, are downloaded several to a run: their
// moves into place journalled together, every file arriving whole and once.
TEST_F(ServerQueueSftpTest, SmallListedFilesDownloadedSeveralToARunArriveWhole)
{
    const Endpoint endpoint{server.host, server.port, TransferProtocol::sftp};
    std::vector<std::string> names;
    for (int index = 0; index < 70; ++index) {
        const std::string name = "small-" + std::to_string(index);
        writeFile(local / name,
                  patternBytes(static_cast<std::size_t>(index) * 900, static_cast<unsigned>(index)));
        folder->makeFile(name, readFile(local / name));
        names.push_back(name);
    }
    std::filesystem::create_directory(local / "back");

    startQueue(TransferRoute(Location::onServer(endpoint), Location::thisMachine()),
               std::make_shared<StaticFileServiceProvider>(session), BootClock::shared());
    std::vector<TransferItem> items = itemsFor(names, local.path().string(), (local / "back").string());
    for (TransferItem &item : items) {
        item.sourcePath = *folder / std::filesystem::path(item.sourcePath).filename().string();
        item.listed = ListedAttributes::of(session->stat(item.sourcePath, {}));
        item.listed->target = ListedAttributes::Target::absent;
    }
    queue->enqueue(job, items).get();
    queue->resumeJob(job.id);
    ASSERT_TRUE(events->waitForJob(job.id, State::completed))
        << testing::PrintToString(queue->orderedEntries());

    for (const std::string &name : names)
        EXPECT_EQ(sha256sum(local / "back" / name), sha256sum(local / name)) << name;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(local / "back"), {}),
              static_cast<std::ptrdiff_t>(names.size()))
        << "no partial file is left";
    EXPECT_FALSE(store->calls.startingWith("saveIntents ").empty()) << "runs of several";
    EXPECT_TRUE(store->inner().openIntents().empty());
    EXPECT_EQ(queue->illegalTransitionCount(), 0);
}

// Two items of an upload stop at their first read, each with its partial file open on the server: a
// different server process holds each, so each transfer runs on a connection (an sshd session) of its own.
TEST_F(ServerQueueSftpTest, TwoTransfersAtOnceRunOnTwoConnectionsOfTheServer)
{
    const Endpoint endpoint{server.host, server.port, TransferProtocol::sftp};
    const std::vector<std::string> names{"first", "second"};
    for (const std::string &name : names)
        writeFile(local / name, patternBytes(200'000, static_cast<unsigned>(name.size())));
    const std::string serverFolder = folder->makeFolder("in");

    auto disk = std::make_shared<HookedFileService>();
    const auto hold = ReadHold::installedIn(*disk);
    const auto releaseAtEnd = std::shared_ptr<void>(nullptr, [hold](void *) { hold->release(); });
    auto provider = ConnectionPerRunProvider::make(
        std::make_shared<StaticFileServiceProvider>(session),
        [this](std::stop_token) { return openSftpSession(server, server.port); }, 2,
        std::chrono::seconds(10));
    startQueue(TransferRoute(Location::thisMachine(), Location::onServer(endpoint)), provider,
               BootClock::shared(), disk);
    queue->enqueue(job, itemsFor(names, local.path().string(), serverFolder)).get();
    queue->resumeJob(job.id);
    ASSERT_TRUE(hold->waitForReading(2, std::chrono::seconds(20)));

    std::set<pid_t> holders;
    int partials = 0;
    for (const auto &entry : std::filesystem::directory_iterator(serverFolder)) {
        ++partials;
        const std::set<pid_t> holding = processesHolding(entry.path());
        EXPECT_EQ(holding.size(), 1u) << entry.path();
        for (const pid_t holder : holding)
            holders.insert(parentOf(holder));
    }
    EXPECT_EQ(partials, 2);
    EXPECT_EQ(holders.size(), 2u) << "the two partial files are open on two connections";
    EXPECT_FALSE(holders.contains(::getpid()));
    EXPECT_EQ(provider->furtherCount(), 1u) << "the first connection and one more";

    hold->release();
    ASSERT_TRUE(events->waitForJob(job.id, State::completed))
        << testing::PrintToString(queue->orderedEntries());
    for (const std::string &name : names)
        EXPECT_EQ(sha256sum(serverFolder + "/" + name), sha256sum(local / name)) << name;
}

TEST_F(ServerQueueSftpTest, ServerStoppedMidRunItemsWaitAndRetryThenFinishWhenItReturns)
{
    FreezableRelay relay(static_cast<std::uint16_t>(server.port));
    auto provider = std::make_shared<ReconnectingSftpProvider>(server, relay.port());
    const std::vector<std::string> names = makeFiles(16, false);
    const std::string serverFolder = folder->makeFolder("in");
    startQueue(TransferRoute(Location::thisMachine(),
                             Location::onServer({server.host, relay.port(), TransferProtocol::sftp})),
               provider, clock);
    const std::vector<TransferItem> items = itemsFor(names, local.path().string(), serverFolder);
    queue->enqueue(job, items).get();

    const auto count = [&](const std::function<bool(const QueueEntry &)> &which) {
        std::size_t found = 0;
        for (const QueueEntry &entry : queue->orderedEntries())
            found += which(entry) ? 1 : 0;
        return found;
    };
    queue->resumeJob(job.id);
    ASSERT_TRUE(events->waitFor(
        [&](const auto &) { return count([](const auto &e) { return e.state == State::completed; }) >= 4; }));

    // The server goes away: the runs it cuts off wait for their retries, and a retry while it is still away
    // fails again and waits longer.
    relay.stop();
    ASSERT_TRUE(events->waitFor([&](const auto &) {
        return count([](const auto &e) { return e.state == State::retryScheduled; }) >= 1 &&
               count([](const auto &e) { return e.state == State::transferring; }) == 0;
    })) << testing::PrintToString(queue->orderedEntries());
    ASSERT_TRUE(clock->waitForSleepers(1));
    clock->advance(std::chrono::seconds(1));
    ASSERT_TRUE(events->waitFor([&](const auto &) {
        return count([](const auto &e) { return e.state == State::retryScheduled && e.attempts >= 2; }) >=
                   1 &&
               count([](const auto &e) { return e.state == State::transferring; }) == 0;
    }));
    EXPECT_EQ(queue->job(job.id)->state, State::transferring);

    // Back again: the next retries go through and the job finishes. A cut that landed while an item was
    // being moved into place leaves that item needing attention, since whether the move happened could not be
    // told while the server was away; the user's retry settles it.
    relay.restart();
    const auto runUntilSettled = [&] {
        for (int wakesBefore = -1;; wakesBefore = clock->wakes(), clock->advance(std::chrono::seconds(16))) {
            // Nothing is being moved and the retries' sleeper waits on the clock again (the last step woke
            // it), or the job has settled.
            ASSERT_TRUE(test::waitUntil([&] {
                return queue->job(job.id)->state != State::transferring ||
                       (clock->wakes() > wakesBefore && clock->sleepers() >= 1 &&
                        count([](const auto &e) { return e.state == State::transferring; }) == 0);
            })) << testing::PrintToString(queue->orderedEntries());
            if (queue->job(job.id)->state != State::transferring)
                return;
        }
    };
    runUntilSettled();
    if (queue->job(job.id)->state == State::needsAttention) {
        for (const QueueEntry &entry : queue->orderedEntries()) {
            if (entry.state == State::needsAttention) {
                EXPECT_TRUE(
                    entry.detail.value_or("").ends_with("the server did not report the state of both paths"))
                    << entry.detail.value_or("");
            }
        }
        queue->retryJob(job.id);
        runUntilSettled();
    }
    ASSERT_TRUE(events->waitForJob(job.id, State::completed))
        << testing::PrintToString(queue->orderedEntries());
    for (const std::string &name : names)
        EXPECT_EQ(sha256sum(serverFolder + "/" + name), sha256sum(local / name)) << name;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(serverFolder), {}),
              static_cast<std::ptrdiff_t>(names.size()))
        << "no partial file is left on the server";
    EXPECT_GE(provider->connections(), 2) << "the provider signed in again after the server returned";
    EXPECT_GE(count([](const auto &e) { return e.attempts >= 2; }), 1u);
}

// A paused 64 MiB copy to or from a server whose profile does not allow commands continues from its
// checkpoint once resumed: the prefix's last MiB is read back over SFTP and compared, and the server's log
// shows no command on the connection.
class ServerQueueSftpPauseTest : public ServerQueueSftpTest,
                                 public testing::WithParamInterface<TransferDirection> {};

TEST_P(ServerQueueSftpPauseTest, PausedCopyContinuesFromItsCheckpointWithoutACommandOnTheServer)
{
    const bool upload = GetParam() == TransferDirection::upload;
    const Endpoint endpoint{server.host, server.port, TransferProtocol::sftp};
    const std::uintmax_t logStart = logSize(server.log);
    const std::shared_ptr<SFTPSession> sftp = openSftpSession(server, server.port);
    const int port = SftpConnectionsMade::lastPort();
    const auto serverSide = std::make_shared<HookedFileService>(sftp);
    const auto disk = std::make_shared<HookedFileService>();
    const std::string content = patternBytes(64 * 1024 * 1024, 11);
    const std::string fromFolder = upload ? local.path().string() : folder->path();
    const std::string toFolder = upload ? folder->path() : local.path().string();
    writeFile(fromFolder + "/big.bin", content);
    if (!upload)
        folder->giveToAccount(fromFolder + "/big.bin");

    // Once the destination has synced two checkpoints, the run waits after its next write until the job is
    // paused, and so sees its stop before it reads again. Released before the stop, the run could be waiting
    // on the server when the stop came; a download's reader then ends its connection, and this test's
    // provider, which hands out its one session for ever, would give the resumed run that closed connection.
    HookedFileService &destination = upload ? *serverSide : *disk;
    int syncs = 0;
    std::promise<void> reached;
    std::promise<void> paused;
    std::shared_future<void> pausedNow = paused.get_future().share();
    destination.after = [&, waited = false](std::string_view call, const std::string &) mutable {
        if (call == "sync")
            ++syncs;
        if (call == "write" && syncs >= 2 && !waited) {
            waited = true;
            reached.set_value();
            pausedNow.wait();
        }
    };
    startQueue(upload ? TransferRoute(Location::thisMachine(), Location::onServer(endpoint))
                      : TransferRoute(Location::onServer(endpoint), Location::thisMachine()),
               std::make_shared<StaticFileServiceProvider>(serverSide), BootClock::shared(), disk);
    const std::vector<TransferItem> items = itemsFor({"big.bin"}, fromFolder, toFolder);
    queue->enqueue(job, items).get();
    queue->resumeJob(job.id);
    ASSERT_EQ(reached.get_future().wait_for(std::chrono::minutes(2)), std::future_status::ready);
    queue->pauseJob(job.id);
    // The queue stops the job's runs in the step that publishes the job paused.
    ASSERT_TRUE(events->waitForJob(job.id, State::paused));
    paused.set_value();
    ASSERT_TRUE(waitUntil([&] { return store->stored(items[0]).state == State::paused; }));
    const std::int64_t checkpoint = store->stored(items[0]).verifiedOffset;
    EXPECT_GE(checkpoint, 16 * 1024 * 1024);

    destination.after = nullptr;
    destination.calls.clear();
    queue->resumeJob(job.id);
    ASSERT_TRUE(events->waitForJob(job.id, State::completed))
        << testing::PrintToString(queue->orderedEntries());

    EXPECT_EQ(sha256sum(toFolder + "/big.bin"), sha256sum(fromFolder + "/big.bin"));
    const std::vector<std::string> writes = destination.calls.startingWith("openWriterWithSize");
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_TRUE(writes[0].ends_with(" @" + std::to_string(checkpoint))) << writes[0];
    const std::vector<std::string> readBack = destination.calls.startingWith("openReader");
    ASSERT_EQ(readBack.size(), 1u);
    EXPECT_TRUE(readBack[0].ends_with(" @" + std::to_string(checkpoint - 1024 * 1024))) << readBack[0];
    events.reset();
    release(queue);
    sftp->close();
    EXPECT_EQ(commandsStartedOn(server.log, logStart, port), 0);
}

INSTANTIATE_TEST_SUITE_P(Directions, ServerQueueSftpPauseTest,
                         testing::Values(TransferDirection::upload, TransferDirection::download),
                         [](const auto &info) { return std::string(toString(info.param)); });

} // namespace
} // namespace corvane::test
