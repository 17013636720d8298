// The transfer queue against the test sshd: jobs uploaded and downloaded through a queue arrive byte for
// byte; and a server that stops answering mid-run (a relay in front of the sshd is closed, then opened again
// on the same port) leaves the cut-off items waiting for their retries, which finish once it is back.

#include "tests/SFTPAdapter/SftpTestServer.h"
#include "tests/TransferCore/Queue/QueueTestSupport.h"

#include "SFTPAdapter/UniqueSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

namespace corvane::test {
namespace {

using State = TransferState;

// A loopback relay to `targetPort` for any number of connections, which can be stopped like a server that
// goes away (every connection cut, new ones refused) and started again on the same port.
class StoppableRelay {
public:
    explicit StoppableRelay(std::uint16_t targetPort) : targetPort_(targetPort)
    {
        listen(0);
        thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
    }

    std::uint16_t port() const { return port_; }

    void stop()
    {
        std::lock_guard lock(mutex_);
        listener_ = UniqueSocket();
        for (Pair &pair : pairs_) {
            ::shutdown(pair.client.get(), SHUT_RDWR);
            ::shutdown(pair.server.get(), SHUT_RDWR);
        }
        pairs_.clear();
        ++generation_;
    }

    void restart()
    {
        std::lock_guard lock(mutex_);
        listen(port_);
        ++generation_;
    }

private:
    struct Pair {
        UniqueSocket client;
        UniqueSocket server;
    };

    // Called with the lock held, or before the thread starts.
    void listen(std::uint16_t port)
    {
        UniqueSocket listener(::socket(AF_INET, SOCK_STREAM, 0));
        const int yes = 1;
        ::setsockopt(listener.get(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listener.get(), reinterpret_cast<sockaddr *>(&address), length) != 0 ||
            ::listen(listener.get(), 16) != 0 ||
            ::getsockname(listener.get(), reinterpret_cast<sockaddr *>(&address), &length) != 0)
            throw std::runtime_error("the relay cannot listen on 127.0.0.1");
        port_ = ntohs(address.sin_port);
        listener_ = std::move(listener);
    }

    UniqueSocket dialTarget() const
    {
        UniqueSocket socket(::socket(AF_INET, SOCK_STREAM, 0));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(targetPort_);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(socket.get(), reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            return UniqueSocket();
        return socket;
    }

    // One poll over the listener and every connection at a time; results of a poll that a stop or restart
    // overtook are dropped, since their descriptors may be gone.
    void run(const std::stop_token &stop)
    {
        std::array<char, 65536> buffer{};
        while (!stop.stop_requested()) {
            std::vector<pollfd> waiting;
            std::uint64_t generation = 0;
            {
                std::lock_guard lock(mutex_);
                generation = generation_;
                waiting.push_back({listener_.isOpen() ? listener_.get() : -1, POLLIN, 0});
                for (const Pair &pair : pairs_) {
                    waiting.push_back({pair.client.get(), POLLIN, 0});
                    waiting.push_back({pair.server.get(), POLLIN, 0});
                }
            }
            if (::poll(waiting.data(), waiting.size(), 50) <= 0)
                continue;
            std::lock_guard lock(mutex_);
            if (generation != generation_)
                continue;
            std::vector<std::size_t> closed;
            for (std::size_t index = 0; index < pairs_.size(); ++index) {
                for (int end = 0; end < 2; ++end) {
                    const pollfd &ready = waiting[1 + 2 * index + static_cast<std::size_t>(end)];
                    if ((ready.revents & (POLLIN | POLLHUP | POLLERR)) == 0)
                        continue;
                    Pair &pair = pairs_[index];
                    const int from = end == 0 ? pair.client.get() : pair.server.get();
                    const int to = end == 0 ? pair.server.get() : pair.client.get();
                    const ssize_t count = ::recv(from, buffer.data(), buffer.size(), 0);
                    if (count <= 0 ||
                        ::send(to, buffer.data(), static_cast<std::size_t>(count), MSG_NOSIGNAL) != count) {
                        closed.push_back(index);
                        break;
                    }
                }
            }
            for (auto index = closed.rbegin(); index != closed.rend(); ++index)
                pairs_.erase(pairs_.begin() + static_cast<std::ptrdiff_t>(*index));
            if (waiting[0].revents & POLLIN) {
                UniqueSocket client(::accept(listener_.get(), nullptr, nullptr));
                UniqueSocket server = dialTarget();
                if (client.isOpen() && server.isOpen())
                    pairs_.push_back({std::move(client), std::move(server)});
            }
        }
    }

    const std::uint16_t targetPort_;
    std::uint16_t port_ = 0;
    std::mutex mutex_;
    UniqueSocket listener_;
    std::vector<Pair> pairs_;
    std::uint64_t generation_ = 0;
    std::jthread thread_;
};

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
                    std::shared_ptr<const ContinuousClock> retryClock)
    {
        const Endpoint endpoint = route.endpoint(TransferRoute::thisMachineEndpoint());
        const IntentLocation serverSide = IntentLocation::onServer(endpoint);
        const bool upload = route.direction() == TransferDirection::upload;
        auto disk = std::make_shared<StaticFileServiceProvider>(std::make_shared<LocalFileService>());
        std::shared_ptr<FileServiceProvider> from =
            upload ? std::shared_ptr<FileServiceProvider>(disk) : server;
        std::shared_ptr<FileServiceProvider> to =
            upload ? server : std::shared_ptr<FileServiceProvider>(disk);
        const SideLocations locations{upload ? IntentLocation::thisMachine() : serverSide,
                                      upload ? serverSide : IntentLocation::thisMachine()};
        queue = TransferQueue::create(
            std::make_shared<TransferScheduler>(SchedulerLimits{4, 2, 2}),
            [&](std::shared_ptr<StateStore> queueStore) {
                return TransferExecutor(from, to, locations, std::move(queueStore));
            },
            store, RetryPolicy([](double, double) { return 0.0; }), nullptr, [] { return true; },
            std::move(retryClock));
        events = std::make_unique<EventLog>(*queue);
        job = TransferJob{};
        job.id = Uuid::random();
        job.direction = route.direction();
        job.endpoint = endpoint;
        job.isRemote = !route.isLocalOnly();
        job.sourceIsLocal = route.source().isLocal();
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
    std::shared_ptr<TransferQueue> queue;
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
    startQueue(TransferRoute(std::nullopt, endpoint), std::make_shared<StaticFileServiceProvider>(session),
               BootClock::shared());
    queue->enqueue(job, itemsFor(names, local.path().string(), serverFolder));
    queue->resumeJob(job.id);
    ASSERT_TRUE(events->waitForJob(job.id, State::completed))
        << testing::PrintToString(queue->orderedEntries());
    for (const std::string &name : names)
        EXPECT_EQ(sha256sum(serverFolder + "/" + name), sha256sum(local / name)) << name;

    events.reset();
    release(queue);
    startQueue(TransferRoute(endpoint, std::nullopt), std::make_shared<StaticFileServiceProvider>(session),
               BootClock::shared());
    queue->enqueue(job, itemsFor(names, serverFolder, (local / "back").string()));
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

TEST_F(ServerQueueSftpTest, ServerStoppedMidRunItemsWaitAndRetryThenFinishWhenItReturns)
{
    StoppableRelay relay(static_cast<std::uint16_t>(server.port));
    auto provider = std::make_shared<ReconnectingSftpProvider>(server, relay.port());
    const std::vector<std::string> names = makeFiles(16, false);
    const std::string serverFolder = folder->makeFolder("in");
    startQueue(TransferRoute(std::nullopt, Endpoint{server.host, relay.port(), TransferProtocol::sftp}),
               provider, clock);
    const std::vector<TransferItem> items = itemsFor(names, local.path().string(), serverFolder);
    queue->enqueue(job, items);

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

    // Back again: the next retries go through and the job finishes.
    relay.restart();
    while (queue->job(job.id)->state == State::transferring) {
        clock->advance(std::chrono::seconds(16));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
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

} // namespace
} // namespace corvane::test
