// The process the soak runs its queues in, and kills. It makes one queue of the application's kind for each
// route of the plan, all over one SQLite state store, with the server sides reached through the soak's relays
// and connected again whenever a connection stopped working. Started "fresh" it enqueues every job of the
// plan, none started; started "recover" it first recovers the store as a launch does and restores the jobs
// the recovery gives back (which wait, paused, until resumed). Then it prints "ready" and takes commands, one
// a line on its standard input: "resume <job>" (which also starts a job), "pause <job>", "cancel <job>",
// "retry <job>" and "quit" (closes the queues and ends). It answers each command but "quit" with "done" once
// the queue has taken it in (its job's state is stored).
//
// Every item that becomes completed is appended to the event log as "<generation> <item>"; an item that
// becomes completed a second time in the same process as "DOUBLE <item>".
//
// It runs without the capabilities that let root pass over file permissions, so that a permission the soak
// takes away holds it back as it holds back a person.
//
// Usage: CorvaneSoakQueue <plan file> <database> <event log> fresh|recover <generation>
// The test servers' variables say how to sign in.

#include "FTPAdapter/FTPSession.h"
#include "LocalFS/LocalFileService.h"
#include "SFTPAdapter/SCPSession.h"
#include "SQLiteStore/SQLiteStateStore.h"
#include "TransferCore/ConnectionPerRunProvider.h"
#include "TransferCore/Queue/QueueRecovery.h"
#include "TransferCore/Queue/TransferQueue.h"
#include "tests/FTPAdapter/FtpTestServers.h"
#include "tests/SFTPAdapter/SftpTestSession.h"
#include "tests/soak/SoakPlanFile.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <iostream>
#include <linux/capability.h>
#include <map>
#include <set>
#include <sys/syscall.h>
#include <unistd.h>

namespace corvane::soak {
namespace {

std::string variable(const char *name)
{
    const char *value = std::getenv(name);
    if (value == nullptr)
        throw std::runtime_error(std::string(name) + " is not set");
    return value;
}

void dropPermissionOverride()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0)
        return;
    for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
        data[capability / 32].effective &= ~(1u << (capability % 32));
        data[capability / 32].permitted &= ~(1u << (capability % 32));
        data[capability / 32].inheritable &= ~(1u << (capability % 32));
    }
    ::syscall(SYS_capset, &header, data);
}

// The first connection of a server side: made when first asked for, made again after it stopped working.
class ConnectOnDemand final : public FileServiceProvider {
public:
    explicit ConnectOnDemand(ConnectionPerRunProvider::Connect connect) : connect_(std::move(connect)) {}
    std::shared_ptr<FileService> service(std::stop_token stop) override
    {
        std::lock_guard guard(lock_);
        if (!held_)
            held_ = connect_(stop);
        return held_;
    }
    void invalidate(const std::shared_ptr<FileService> &service) noexcept override
    {
        std::lock_guard guard(lock_);
        if (held_ == service)
            held_.reset();
    }

private:
    ConnectionPerRunProvider::Connect connect_;
    std::mutex lock_;
    std::shared_ptr<FileService> held_;
};

TransferProtocol protocolOf(Side side)
{
    switch (side) {
    case Side::sftp:
        return TransferProtocol::sftp;
    case Side::scp:
        return TransferProtocol::scp;
    case Side::ftp:
        return TransferProtocol::ftp;
    default:
        return TransferProtocol::ftpsExplicit;
    }
}

ConnectionPerRunProvider::Connect connectTo(Side side, int port)
{
    const std::string host = "127.0.0.1";
    if (side == Side::sftp || side == Side::scp) {
        const test::SftpServer server{host,
                                      port,
                                      variable("CORVANE_TEST_SSH_USER"),
                                      variable("CORVANE_TEST_SSH_KEY_ED25519"),
                                      std::string(),
                                      std::string()};
        if (side == Side::sftp)
            return [server, port](std::stop_token) -> std::shared_ptr<FileService> {
                return test::openSftpSession(server, port);
            };
        return [server, port](std::stop_token stop) -> std::shared_ptr<FileService> {
            SSHConnection connection =
                openConnection(server.host, port, std::nullopt, UniqueSocket(), SSHTimeouts{}, stop);
            signIn(connection.session(), server.user, credential::PrivateKey{server.key, std::nullopt});
            return SCPSession::make(std::move(connection),
                                    "app.corvane.scp.soak." + Uuid::random().toString());
        };
    }
    const FTPCredentials credentials{variable("CORVANE_TEST_FTP_USER"),
                                     test::passwordIn(variable("CORVANE_TEST_FTP_PASSWORD_FILE")),
                                     variable("CORVANE_TEST_CA_CERT")};
    const Endpoint endpoint = Endpoint::make(host, port, protocolOf(side));
    return [endpoint, credentials](std::stop_token) -> std::shared_ptr<FileService> {
        return FTPSession::create(endpoint, credentials);
    };
}

std::string joined(const std::string &folder, const std::string &name)
{
    return folder + "/" + name;
}

class QueueProcess {
public:
    QueueProcess(const PlanFile &file, const std::filesystem::path &database,
                 const std::filesystem::path &events, std::string generation)
        : file_(file), store_(std::make_shared<SQLiteStateStore>(database)),
          generation_(std::move(generation))
    {
        events_ = ::open(events.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        for (const PlannedJob &job : file.plan.jobs)
            if (!queues_.contains(job.route.name()))
                makeQueue(job.route);
    }
    ~QueueProcess()
    {
        tokens_.clear();
        queues_.clear();
        ::close(events_);
    }

    void enqueuePlan()
    {
        for (std::size_t index = 0; index < file_.plan.jobs.size(); ++index) {
            const PlannedJob &planned = file_.plan.jobs[index];
            TransferJob job;
            job.id = planned.id;
            job.source = Place{sideOf(planned.route, true), std::nullopt};
            job.destination = Place{sideOf(planned.route, false), std::nullopt};
            job.sourceRoots = {file_.folders[index].source};
            job.destinationRoot = file_.folders[index].destination;
            job.operation = planned.operation;
            job.createdAt = currentDate();
            std::vector<TransferItem> items;
            for (const PlannedItem &made : planned.items) {
                TransferItem item;
                item.id = made.id;
                item.jobID = job.id;
                item.sourcePath = joined(file_.folders[index].source, made.name);
                item.targetPath = joined(file_.folders[index].destination, made.name);
                item.totalBytes = made.size;
                items.push_back(std::move(item));
            }
            queueOf(job.id).enqueue(job, items).get();
        }
    }

    void recoverStore()
    {
        const RecoveryReport report = QueueRecovery(store_, std::make_shared<LocalFileService>()).recover();
        for (const TransferJob &job : report.jobs)
            if (jobRoutes_.contains(job.id))
                queueOf(job.id).enqueue(job, store_->loadItems(job.id)).get();
    }

    void command(const std::string &verb, const Uuid &jobID)
    {
        if (!jobRoutes_.contains(jobID))
            return;
        TransferQueue &queue = queueOf(jobID);
        if (verb == "resume")
            queue.resumeJob(jobID);
        else if (verb == "pause")
            queue.pauseJob(jobID);
        else if (verb == "cancel")
            queue.cancelJob(jobID);
        else if (verb == "retry")
            queue.retryJob(jobID);
        queue.tally(jobID); // waits until the command's step has run
    }

private:
    Location sideOf(const Route &route, bool source) const
    {
        const bool server = route.server != Side::local && route.upload != source;
        if (!server)
            return Location::thisMachine();
        return Location::onServer(
            Endpoint::make("127.0.0.1", file_.ports.at(route.server), protocolOf(route.server)));
    }

    std::shared_ptr<FileServiceProvider> providerOf(const Route &route, bool source)
    {
        const bool server = route.server != Side::local && route.upload != source;
        if (!server)
            return std::make_shared<StaticFileServiceProvider>(std::make_shared<LocalFileService>());
        auto connect = connectTo(route.server, file_.ports.at(route.server));
        return ConnectionPerRunProvider::make(std::make_shared<ConnectOnDemand>(connect), connect, 2,
                                              ConnectionPerRunProvider::usualLinger,
                                              ConnectionPerRunProvider::FirstConnection::lastResort);
    }

    void makeQueue(const Route &route)
    {
        auto from = providerOf(route, true);
        auto to = providerOf(route, false);
        const SideLocations locations{sideOf(route, true), sideOf(route, false)};
        auto queue = TransferQueue::create(
            std::make_shared<TransferScheduler>(SchedulerLimits{4, 2, 2}),
            [&](std::shared_ptr<StateStore> queueStore, std::shared_ptr<EventSink> progress) {
                return TransferExecutor(from, to, locations, std::move(queueStore), std::move(progress));
            },
            store_, RetryPolicy::uniform(), TransferQueue::ConflictQuestions::notAsked, [] { return true; });
        tokens_.push_back(queue->subscribe([this](const QueueEvent &event) { noteCompleted(event); }));
        for (const PlannedJob &job : file_.plan.jobs)
            if (job.route == route)
                jobRoutes_[job.id] = route.name();
        queues_.emplace(route.name(), std::move(queue));
    }

    TransferQueue &queueOf(const Uuid &jobID) { return *queues_.at(jobRoutes_.at(jobID)); }

    // On the event thread.
    void noteCompleted(const QueueEvent &event)
    {
        const auto *change = std::get_if<queueevent::EntryChanged>(&event);
        if (change == nullptr)
            return;
        std::lock_guard guard(lock_);
        const Uuid &id = change->entry.item.id;
        const TransferState now = change->entry.state;
        const auto last = lastState_.find(id);
        const bool became = now == TransferState::completed &&
                            (last == lastState_.end() || last->second != TransferState::completed);
        lastState_[id] = now;
        if (!became)
            return;
        const std::string line =
            (completed_.insert(id).second ? generation_ : std::string("DOUBLE")) + " " + id.toString() + "\n";
        [[maybe_unused]] const ssize_t written = ::write(events_, line.data(), line.size());
    }

    const PlanFile &file_;
    std::shared_ptr<SQLiteStateStore> store_;
    std::string generation_;
    int events_ = -1;
    std::map<std::string, std::unique_ptr<TransferQueue>> queues_;
    std::map<Uuid, std::string> jobRoutes_;
    std::vector<ListenerToken> tokens_;
    std::mutex lock_;
    std::map<Uuid, TransferState> lastState_;
    std::set<Uuid> completed_;
};

} // namespace
} // namespace corvane::soak

int main(int argc, char **argv)
{
    using namespace corvane::soak;
    const std::string start = argc == 6 ? argv[4] : "";
    if (start != "fresh" && start != "recover") {
        std::fprintf(stderr, "usage: %s <plan file> <database> <event log> fresh|recover <generation>\n",
                     argv[0]);
        return 2;
    }
    dropPermissionOverride();
    const PlanFile file = readPlanFile(argv[1]);
    QueueProcess process(file, argv[2], argv[3], argv[5]);
    if (start == "fresh")
        process.enqueuePlan();
    else
        process.recoverStore();
    std::cout << "ready" << std::endl;
    for (std::string line; std::getline(std::cin, line);) {
        if (line == "quit")
            break;
        const std::size_t space = line.find(' ');
        const auto jobID = corvane::Uuid::parse(space == std::string::npos ? "" : line.substr(space + 1));
        if (jobID)
            process.command(line.substr(0, space), *jobID);
        std::cout << "done" << std::endl;
    }
    return 0;
}
