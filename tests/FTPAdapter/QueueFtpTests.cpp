// The transfer queue against the test FTP servers, the way the application runs it: one FTPSession per
// server, shared by every run (the connection model's), and the scheduler at the application's limits. A
// folder of small files goes up and comes back byte for byte while each connection signs in once, not once
// per file, over FTPS too (where each data connection must resume the control connection's TLS session);
// every uploaded file keeps its source's time (pyftpdlib sets it with MFMT, vsftpd with the two-argument
// MDTM).

#include "FTPAdapter/FTPSession.h"
#include "LocalFS/ExternalArchive.h"
#include "LocalFS/LocalFileService.h"
#include "TransferCore/Archives/ArchiveFileService.h"
#include "TransferCore/IgnoredFailure.h"
#include "tests/FTPAdapter/FtpTestServers.h"
#include "tests/TransferCore/Execution/LongNames.h"
#include "tests/TransferCore/Queue/QueueTestSupport.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/TestServers.h"

#include <map>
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
    // An upload's source is the local disk unless `source` is given (an archive, say).
    bool runJob(TransferDirection direction, const std::vector<std::string> &names,
                const std::string &fromFolder, const std::string &toFolder,
                std::shared_ptr<FileService> source = nullptr)
    {
        release(queue_);
        const bool upload = direction == TransferDirection::upload;
        const Location server = Location::onServer(endpoint_);
        auto disk = std::make_shared<StaticFileServiceProvider>(
            source ? source : std::make_shared<LocalFileService>());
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
        job.source = Place{upload ? Location::thisMachine() : server, std::nullopt};
        job.destination = Place{upload ? server : Location::thisMachine(), std::nullopt};
        job.createdAt = currentDate();
        std::vector<TransferItem> items;
        for (const std::string &name : names) {
            TransferItem item = newTransferItem(job.id, fromFolder + "/" + name, toFolder + "/" + name);
            item.totalBytes =
                source
                    ? *source->stat(item.sourcePath, {}).size
                    : static_cast<std::int64_t>(fs::file_size(upload ? local_ / "up" / name : onDisk(name)));
            if (const auto found = listed_.find(name); found != listed_.end())
                item.listed = found->second;
            items.push_back(std::move(item));
        }
        queue_->enqueue(job, items).get();
        queue_->resumeJob(job.id);
        const bool completed = events.waitForJob(job.id, TransferState::completed);
        if (!completed)
            ADD_FAILURE() << testing::PrintToString(queue_->orderedEntries());
        return completed;
    }

    // The commands that the connections working in the test's folder sent, in log order.
    std::vector<LoggedCommand> commandsInFolder() const
    {
        return commandsOfSessionsThatSent(commandsIn(fileText(logPath_), GetParam().server.logFormat),
                                          "CWD " + folder_);
    }

    // The connections that worked in the test's folder, each a session of the server's log.
    std::set<std::string> connectionsInFolder() const
    {
        std::set<std::string> sessions;
        for (const LoggedCommand &c : commandsInFolder())
            sessions.insert(c.session);
        return sessions;
    }

    TempFolder local_;
    std::shared_ptr<QueueStore> store_ = std::make_shared<QueueStore>(local_ / "corvane.sqlite");
    std::unique_ptr<TransferQueue> queue_;
    std::string logPath_, root_, folder_;
    Endpoint endpoint_;
    std::shared_ptr<FTPSession> session_;
    // What the job's listing showed of the source names that have an entry: runJob gives it to their items.
    std::map<std::string, ListedAttributes> listed_;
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
    EXPECT_TRUE(session_->setsModificationTimes());
    for (int index = 0; index < files; ++index) {
        const std::string &name = names[static_cast<std::size_t>(index)];
        EXPECT_EQ(readFile(onDisk(name)), readFile(local_ / "up" / name)) << name;
        EXPECT_EQ(modifiedNanoseconds(onDisk(name)) / 1'000'000'000,
                  (firstTime + minutes{index}).time_since_epoch().count())
            << name;
    }
    const std::size_t uploadConnections = connectionsInFolder().size();
    EXPECT_LE(uploadConnections, 4u) << "one sign-in per connection: the session's and one per transfer slot";

    ASSERT_TRUE(runJob(TransferDirection::download, names, folder_, (local_ / "back").string()));
    for (const std::string &name : names)
        EXPECT_EQ(readFile(local_ / "back" / name), readFile(local_ / "up" / name)) << name;
    EXPECT_LE(connectionsInFolder().size() - uploadConnections, 4u)
        << "the downloads sign in once per connection";
}

// Files copied out of archives made by zip and tar arrive with their entries' times, not the copy's.
TEST_P(QueueFtpTest, FilesCopiedOutOfAnArchiveKeepTheirEntrysTime)
{
    using namespace std::chrono;
    const fs::path tree = local_ / "tree";
    writeFile(tree / "a.txt", "from the zip archive\n");
    writeFile(tree / "b.txt", "from the tar archive\n");
    const auto run = [&](const std::vector<std::string> &command) { return exitCodeIn(tree, command); };
    ASSERT_EQ(run({"touch", "-d", "2019-06-07 08:09:11 UTC", "a.txt"}), 0);
    ASSERT_EQ(run({"touch", "-d", "2004-02-29 23:59:59 UTC", "b.txt"}), 0);
    ASSERT_EQ(run({"zip", "-q", "../up.zip", "a.txt"}), 0);
    ASSERT_EQ(run({"tar", "-czf", "../up.tar.gz", "b.txt"}), 0);

    const std::string zipPath = (local_ / "up.zip").string();
    const std::string tarPath = (local_ / "up.tar.gz").string();
    const auto zip = ArchiveFileService::openZip(zipPath);
    ASSERT_TRUE(runJob(TransferDirection::upload, {"a.txt"}, zipPath + "!", folder_, zip));
    const auto tar = std::make_shared<ArchiveFileService>(
        tarPath, std::make_unique<ExternalArchive::Backing>(ExternalArchive::openForBrowsing(tarPath)));
    ASSERT_TRUE(runJob(TransferDirection::upload, {"b.txt"}, tarPath + "!", folder_, tar));

    EXPECT_EQ(readFile(onDisk("a.txt")), "from the zip archive\n");
    EXPECT_EQ(readFile(onDisk("b.txt")), "from the tar archive\n");
    const auto secondsOf = [](sys_seconds when) { return when.time_since_epoch().count(); };
    EXPECT_EQ(modifiedNanoseconds(onDisk("a.txt")) / 1'000'000'000,
              secondsOf(sys_days{2019y / 6 / 7} + 8h + 9min + 11s));
    EXPECT_EQ(modifiedNanoseconds(onDisk("b.txt")) / 1'000'000'000,
              secondsOf(sys_days{2004y / 2 / 29} + 23h + 59min + 59s));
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

// A download of files as the job's listing showed them, the way the application plans one. vsftpd's LIST
// gives a recent file's time to the minute and an older one's to the day, pyftpdlib's MLSD to the second; the
// look at each file after its data gives the second. Each file is retrieved once and arrives with its own
// second, not the listing's minute; a file changed on the server after the listing (its size, or its time
// moved out of the listed minute) is seen, retrieved again and arrives as it is now.
TEST_P(QueueFtpTest, AListedDownloadRetrievesEachFileOnceAndStillSeesChanges)
{
    using namespace std::chrono;
    const sys_seconds recent = floor<minutes>(system_clock::now() - hours{2}) + seconds{17};
    const sys_seconds old{sys_days{2020y / 3 / 4} + 5h + 6min + 7s};
    std::vector<std::string> names;
    for (int index = 0; index < 24; ++index) {
        const std::string name = "file-" + std::to_string(index);
        writeFile(onDisk(name),
                  patternBytes(3000 + static_cast<std::size_t>(index), static_cast<unsigned>(index)));
        setModified(onDisk(name),
                    ((index % 2 == 0 ? recent : old) + minutes{index}).time_since_epoch().count());
        names.push_back(name);
    }
    for (const RemoteEntry &entry : session_->listDirectory(folder_, {})) {
        ListedAttributes listed = ListedAttributes::of(entry);
        listed.target = ListedAttributes::Target::absent;
        listed_[entry.name] = listed;
    }
    ASSERT_EQ(listed_.size(), names.size());

    // After the listing: one file grows, keeping its time; another keeps its size and moves to a later
    // minute.
    const std::string grown = names[4], moved = names[6];
    const std::int64_t grownTime = modifiedNanoseconds(onDisk(grown)) / 1'000'000'000;
    writeFile(onDisk(grown), patternBytes(5000, 99));
    setModified(onDisk(grown), grownTime);
    writeFile(onDisk(moved), patternBytes(fs::file_size(onDisk(moved)), 98));
    setModified(onDisk(moved), (recent + minutes{6} + minutes{2}).time_since_epoch().count());

    ASSERT_TRUE(runJob(TransferDirection::download, names, folder_, (local_ / "back").string()));
    std::map<std::string, int> retrieved, looked;
    for (const LoggedCommand &each : commandsInFolder()) {
        if (each.command.starts_with("RETR "))
            ++retrieved[each.command.substr(5)];
        if (each.command.starts_with("MDTM " + folder_ + "/"))
            ++looked[each.command.substr(6 + folder_.size())];
    }
    for (const std::string &name : names) {
        EXPECT_EQ(readFile(local_ / "back" / name), readFile(onDisk(name))) << name;
        EXPECT_EQ(modifiedNanoseconds(local_ / "back" / name) / 1'000'000'000,
                  modifiedNanoseconds(onDisk(name)) / 1'000'000'000)
            << name << " has its own second";
        const bool changed = name == grown || name == moved;
        EXPECT_EQ(retrieved[name], changed ? 2 : 1)
            << name << (changed ? " changed after the listing: read, seen changed, read again" : "");
        if (!changed) {
            EXPECT_EQ(looked[name], 1) << name << " is looked at once, by its download";
        }
    }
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

// vsftpd with mdtm_write off answers the two-argument MDTM as a look-up of a file that is not there. The
// first uploads' tries are refused and logged, and every upload still counts; a later upload is sent no date.
class QueueFtpDatesRefusedTest : public QueueFtpTest {
protected:
    // The two-argument MDTM commands the server got in the test's folder.
    std::int64_t dateSets() const
    {
        const auto logged = commandsOfSessionsThatSent(commandsIn(fileText(logPath_), FtpLogFormat::vsftpd),
                                                       "CWD " + folder_);
        return std::ranges::count_if(logged, [](const LoggedCommand &each) {
            return each.command.starts_with("MDTM ") && each.command.find(' ', 5) == 19;
        });
    }
};

TEST_P(QueueFtpDatesRefusedTest, UploadsCountWhenTheServerRefusesTheirDates)
{
    using namespace std::chrono;
    const sys_seconds sourceTime{sys_days{2020y / 1 / 2} + 3h};
    std::vector<std::string> names;
    for (int index = 0; index < 4; ++index) {
        const std::string name = "file-" + std::to_string(index);
        writeFile(local_ / "up" / name, patternBytes(1000 + static_cast<std::size_t>(index)));
        setModified(local_ / "up" / name, sourceTime.time_since_epoch().count());
        names.push_back(name);
    }
    const std::int64_t loggedBefore = ignoredFailureCount();

    ASSERT_TRUE(
        runJob(TransferDirection::upload, {names[0], names[1], names[2]}, (local_ / "up").string(), folder_));
    EXPECT_FALSE(session_->capabilities().supports(Capability::timestamps)) << "refused, so not tried again";
    EXPECT_GE(ignoredFailureCount() - loggedBefore, 1) << "the refusal is logged";
    const std::int64_t tried = dateSets();
    EXPECT_GE(tried, 1);
    EXPECT_LE(tried, 2) << "only uploads that ran beside the first try";

    ASSERT_TRUE(runJob(TransferDirection::upload, {names[3]}, (local_ / "up").string(), folder_));
    EXPECT_EQ(dateSets(), tried);
    for (const std::string &name : names) {
        EXPECT_EQ(readFile(onDisk(name)), readFile(local_ / "up" / name)) << name;
        EXPECT_NE(modifiedNanoseconds(onDisk(name)) / 1'000'000'000, sourceTime.time_since_epoch().count())
            << name << " has the server's date";
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, QueueFtpDatesRefusedTest,
                         testing::Values(QueueServerCase{
                             {"datesRefused", "CORVANE_TEST_FTP_PORT_DATES_REFUSED", TransferProtocol::ftp,
                              "CORVANE_TEST_FTP_LOG", FtpLogFormat::vsftpd},
                             3}),
                         [](const auto &info) { return std::string(info.param.server.name); });

} // namespace
} // namespace corvane::test
