// The transfer queue against the test FTP servers, the way the application runs it: one FTPSession per
// server, shared by every run (the connection model's), and the scheduler at the application's limits. A
// folder of small files goes up and comes back byte for byte while each connection signs in once, not once
// per file, over FTPS too (where each data connection must resume the control connection's TLS session);
// where the server sets times (MFMT), every uploaded file keeps its source's time.

#include "FTPAdapter/FTPSession.h"
#include "LocalFS/LocalFileService.h"
#include "tests/FTPAdapter/FtpTestServers.h"
#include "tests/TransferCore/Execution/LongNames.h"
#include "tests/TransferCore/Queue/QueueTestSupport.h"
#include "tests/support/TestServers.h"

#include <random>
#include <set>

namespace corvane::test {
namespace {

namespace fs = std::filesystem;

struct QueueServerCase {
    FtpServerCase server;
    int files;
};

class QueueFtpTest : public testing::TestWithParam<QueueServerCase> {
protected:
    void SetUp() override
    {
        CORVANE_REQUIRE_FTP_SERVER(server, GetParam().server);
        logPath_ = server.log;
        root_ = server.root;
        endpoint_ = server.endpoint;
        folder_ = "/corvane-queue-" + std::string(GetParam().server.name) + "-" +
                  std::to_string(std::random_device{}());
        session_ = FTPSession::create(endpoint_, server.credentials);
        session_->makeDirectory(folder_, {});
        fs::create_directory(local_ / "up");
        fs::create_directory(local_ / "back");
    }

    void TearDown() override
    {
        release(queue_);
        if (!folder_.empty())
            fs::remove_all(onDisk(""));
    }

    fs::path onDisk(const std::string &name) const { return fs::path(root_) / folder_.substr(1) / name; }

    // Runs one job of `names` from `fromFolder` to `toFolder` through a new queue of the route; true once
    // the job completed.
    bool runJob(TransferDirection direction, const std::vector<std::string> &names,
                const std::string &fromFolder, const std::string &toFolder)
    {
        release(queue_);
        const bool upload = direction == TransferDirection::upload;
        const Location server = Location::onServer(endpoint_);
        auto disk = std::make_shared<StaticFileServiceProvider>(std::make_shared<LocalFileService>());
        auto ftp = std::make_shared<StaticFileServiceProvider>(session_);
        std::shared_ptr<FileServiceProvider> from = upload ? std::shared_ptr<FileServiceProvider>(disk) : ftp;
        std::shared_ptr<FileServiceProvider> to = upload ? std::shared_ptr<FileServiceProvider>(ftp) : disk;
        const SideLocations locations{upload ? Location::thisMachine() : server,
                                      upload ? server : Location::thisMachine()};
        queue_ = TransferQueue::create(
            std::make_shared<TransferScheduler>(SchedulerLimits{4, 2, 2}),
            [&](std::shared_ptr<StateStore> queueStore, std::shared_ptr<EventSink> progress) {
                return TransferExecutor(from, to, locations, std::move(queueStore), std::move(progress));
            },
            store_, RetryPolicy::uniform(), TransferQueue::ConflictQuestions::notAsked, [] { return true; });
        EventLog events(*queue_);
        TransferJob job;
        job.id = Uuid::random();
        job.direction = direction;
        job.endpoint = endpoint_;
        job.isRemote = true;
        job.sourceIsLocal = upload;
        job.createdAt = currentDate();
        std::vector<TransferItem> items;
        for (const std::string &name : names) {
            TransferItem item = newTransferItem(job.id, fromFolder + "/" + name, toFolder + "/" + name);
            item.totalBytes =
                static_cast<std::int64_t>(fs::file_size(upload ? local_ / "up" / name : onDisk(name)));
            items.push_back(std::move(item));
        }
        queue_->enqueue(job, items).get();
        queue_->resumeJob(job.id);
        const bool completed = events.waitForJob(job.id, TransferState::completed);
        if (!completed)
            ADD_FAILURE() << testing::PrintToString(queue_->orderedEntries());
        return completed;
    }

    // The connections that worked in the test's folder, each a session of the server's log.
    std::set<std::string> connectionsInFolder() const
    {
        std::set<std::string> sessions;
        for (const LoggedCommand &c : commandsOfSessionsThatSent(
                 commandsIn(fileText(logPath_), GetParam().server.logFormat), "CWD " + folder_))
            sessions.insert(c.session);
        return sessions;
    }

    TempFolder local_;
    std::shared_ptr<QueueStore> store_ = std::make_shared<QueueStore>(local_ / "corvane.sqlite");
    std::unique_ptr<TransferQueue> queue_;
    std::string logPath_, root_, folder_;
    Endpoint endpoint_;
    std::shared_ptr<FTPSession> session_;
};

TEST_P(QueueFtpTest, AFolderOfSmallFilesSignsInOncePerConnectionAndArrivesWhole)
{
    using namespace std::chrono;
    const sys_seconds firstTime{sys_days{2020y / 1 / 2} + 3h};
    const int files = GetParam().files;
    std::vector<std::string> names;
    for (int index = 0; index < files; ++index) {
        const std::string name = "file-" + std::to_string(index);
        writeFile(local_ / "up" / name,
                  patternBytes(static_cast<std::size_t>(index) * 41 % 8192, static_cast<unsigned>(index)));
        setModified(local_ / "up" / name, (firstTime + minutes{index}).time_since_epoch().count());
        names.push_back(name);
    }

    ASSERT_TRUE(runJob(TransferDirection::upload, names, (local_ / "up").string(), folder_));
    const bool keepsTimes = session_->setsModificationTimes();
    EXPECT_EQ(keepsTimes, GetParam().server.logFormat == FtpLogFormat::pyftpdlib) << "pyftpdlib offers MFMT";
    for (int index = 0; index < files; ++index) {
        const std::string &name = names[static_cast<std::size_t>(index)];
        EXPECT_EQ(readFile(onDisk(name)), readFile(local_ / "up" / name)) << name;
        if (keepsTimes) {
            EXPECT_EQ(modifiedNanoseconds(onDisk(name)) / 1'000'000'000,
                      (firstTime + minutes{index}).time_since_epoch().count())
                << name;
        }
    }
    const std::size_t uploadConnections = connectionsInFolder().size();
    EXPECT_LE(uploadConnections, 4u) << "one sign-in per connection: the session's and one per transfer slot";

    ASSERT_TRUE(runJob(TransferDirection::download, names, folder_, (local_ / "back").string()));
    for (const std::string &name : names)
        EXPECT_EQ(readFile(local_ / "back" / name), readFile(local_ / "up" / name)) << name;
    EXPECT_LE(connectionsInFolder().size() - uploadConnections, 4u)
        << "the downloads sign in once per connection";
}

// Every name up to the 255 bytes a folder takes goes up and comes back, in one to four bytes a character,
// though its partial file's full name would be longer; no partial file is left on either side.
TEST_P(QueueFtpTest, EveryNameUpTo255BytesGoesUpAndComesBack)
{
    std::vector<std::string> names;
    for (const LongName &name : longNames()) {
        writeFile(local_ / "up" / name.name, patternBytes(50000, static_cast<unsigned>(names.size())));
        names.push_back(name.name);
    }

    ASSERT_TRUE(runJob(TransferDirection::upload, names, (local_ / "up").string(), folder_));
    ASSERT_TRUE(runJob(TransferDirection::download, names, folder_, (local_ / "back").string()));
    for (const std::string &name : names) {
        EXPECT_EQ(readFile(onDisk(name)), readFile(local_ / "up" / name)) << name;
        EXPECT_EQ(readFile(local_ / "back" / name), readFile(local_ / "up" / name)) << name;
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(onDisk("")), {}), std::ssize(names));
    EXPECT_EQ(std::distance(fs::directory_iterator(local_ / "back"), {}), std::ssize(names));
}

INSTANTIATE_TEST_SUITE_P(
    Servers, QueueFtpTest,
    testing::Values(
        QueueServerCase{{"plain", "CORVANE_TEST_FTP_PORT_PLAIN", TransferProtocol::ftp,
                         "CORVANE_TEST_FTP_LOG", FtpLogFormat::vsftpd},
                        200},
        QueueServerCase{{"explicitTLS", "CORVANE_TEST_FTP_PORT_EXPLICIT", TransferProtocol::ftpsExplicit,
                         "CORVANE_TEST_FTP_LOG", FtpLogFormat::vsftpd},
                        200},
        QueueServerCase{{"mlsdExplicitTLS", "CORVANE_TEST_FTP_MLSD_PORT", TransferProtocol::ftpsExplicit,
                         "CORVANE_TEST_FTP_MLSD_LOG", FtpLogFormat::pyftpdlib},
                        40}),
    [](const auto &info) { return std::string(info.param.server.name); });

} // namespace
} // namespace corvane::test
