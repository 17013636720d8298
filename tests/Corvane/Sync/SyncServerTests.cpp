// The synchronisation model between this computer and the test servers (scripts/test-servers.sh): scans over
// the sshd and vsftpd in both modes, the warning for a server that cannot replace a file safely, a server
// folder the account may not read, a listing held back while the mode changes, and two-way runs end to end
// through a real queue model, checked with sha256sum and the sqlite3 command.

#include "Corvane/Sync/SyncModel.h"

#include "FTPAdapter/FTPSession.h"
#include "LocalFS/LocalFileService.h"
#include "tests/Corvane/Sync/SyncTestSupport.h"
#include "tests/FTPAdapter/FTPTestAccount.h"
#include "tests/SFTPAdapter/SftpFreezableRelay.h"
#include "tests/SFTPAdapter/SftpTestServer.h"
#include "tests/SQLiteStore/SqliteCli.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace corvane::test {
namespace {

using Mode = SyncModel::Mode;
using Direction = SyncModel::Direction;
using namespace std::chrono_literals;

// Each call draws a new random id, so two profiles made from the same arguments are still
// different servers to code that goes by id. Make one and keep it where several parts must agree
// on the server.
ConnectionProfile serverProfile(const std::string &name, Endpoint endpoint, const std::string &user)
{
    return ConnectionProfile({.id = Uuid::random(),
                              .name = name,
                              .endpoint = std::move(endpoint),
                              .username = user,
                              .authMethod = AuthMethod::privateKey,
                              .remotePath = "",
                              .environment = ServerEnvironment::development});
}

// This computer on the left, a folder of the sshd on the right.
class SyncServerTest : public SftpServerTest {
protected:
    // The base class supplies the server, its folder and the session, so it has to run first.
    // SetUp then makes the two roots and the profile, which makeModel() and serverSide() rely on.
    void SetUp() override
    {
        SftpServerTest::SetUp();
        // A skip or a failed assertion in the base SetUp returns from that function alone. Without
        // this check the lines below would go on and use a folder that may not be there.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The fixture's members are constructed before SetUp runs, so XDG_CONFIG_HOME already
        // points into configFolder when the defaults are created.
        defaults = std::make_unique<UserDefaults>();
        fs::create_directories(leftRoot);
        serverRoot = folder->makeFolder("right");
        profile.emplace(serverProfile(
            "Test server", Endpoint{server.host, server.port, TransferProtocol::sftp}, server.user));
    }

    // The service is a parameter so that a test can put a session of its own behind the right
    // pane, as the relay test does. The model works on the fixture's panes, so they must live as
    // long as it does: a second call replaces them and leaves an earlier model unusable.
    std::unique_ptr<SyncModel> makeModel(std::shared_ptr<FileService> serverService)
    {
        leftPane = std::make_unique<PaneModel>("Left", std::make_shared<LocalFileService>(),
                                               leftRoot.string(), *defaults);
        rightPane = std::make_unique<PaneModel>("Server", std::move(serverService), serverRoot, *defaults);
        // serverSide() takes its endpoint and id from this same profile, so the pane and the
        // queue's jobs name the same server.
        rightPane->setProfile(profile);
        return std::make_unique<SyncModel>(*leftPane, *rightPane, store);
    }

    // A file of the server's account, written as writeAged does.
    void writeOnServer(const std::string &relativePath, const std::string &content,
                       std::chrono::seconds age = {})
    {
        writeOwned(*folder, serverRoot, relativePath, content, age);
    }

    // Transfers go over the fixture's own session, whichever service makeModel() was given for the
    // scans.
    QueueSide serverSide() const
    {
        return QueueSide{std::make_shared<StaticFileServiceProvider>(session),
                         Place::onServer(profile->endpoint, profile->id())};
    }
    // An upload goes from this computer to the server, a download the other way, and the
    // destination root follows the destination. So terms(false) has the server as its source and
    // leftRoot as its destination root.
    JobTerms terms(bool upload) const
    {
        JobTerms made;
        made.source = upload ? QueueSide::thisMachine() : serverSide();
        made.destination = upload ? serverSide() : QueueSide::thisMachine();
        made.destinationRoot = upload ? serverRoot : leftRoot.string();
        return made;
    }

    // The test:: prefix is needed because this member hides the free function of the same name.
    // The hook is handed on and runs after the model's re-check, before the jobs are queued.
    SyncModel::RunResult runBothWays(SyncModel &model, const std::function<void()> &beforeQueueing = {})
    {
        return test::runBothWays(model, queue, terms(true), terms(false), beforeQueueing);
    }

    // Members are initialised in the order they are declared, and several need an earlier one:
    // configHome needs configFolder, leftRoot and database need local, store needs database, and
    // queue needs store. Destruction runs backwards, so panes and queue go before the store and
    // the temporary folder.
    TestApplication application;
    TempFolder configFolder;
    EnvironmentOverride configHome{"XDG_CONFIG_HOME", configFolder.path().string()};
    std::unique_ptr<UserDefaults> defaults;
    TempFolder local;
    fs::path leftRoot = local / "left";
    fs::path database = local / "corvane.sqlite";
    std::string serverRoot;
    std::optional<ConnectionProfile> profile;
    std::shared_ptr<SQLiteStateStore> store = std::make_shared<SQLiteStateStore>(database);
    SyncQueue queue{store};
    std::unique_ptr<PaneModel> leftPane;
    std::unique_ptr<PaneModel> rightPane;
};

TEST_F(SyncServerTest, ScansInBothModesAndBlocksDeletionsOverAFolderTheAccountCannotRead)
{
    writeAged(leftRoot / "a.txt", "a");
    writeAged(leftRoot / "docs" / "b.txt", "b");
    writeOnServer("a.txt", "a");
    writeOnServer("extra.txt", "only on the server");
    // The file has to be written before the mode is set to 0, since the folder cannot be entered
    // afterwards. The last line of the test gives the permissions back so that the folder can be
    // read and emptied again.
    writeOnServer("locked/inside.txt", "hidden");
    ::chmod((fs::path(serverRoot) / "locked").c_str(), 0);
    const auto model = makeModel(session);
    model->setOptions({"", "", true, 2.0});
    const QString unread = QString("1 folder could not be read: %1/locked. Nothing is planned "
                                   "for deletion, because a folder that was not read looks like one that is "
                                   "empty.")
                               .arg(QString::fromStdString(serverRoot));

    ASSERT_TRUE(scans(*model));
    EXPECT_TRUE(model->found().cannotReplace.empty()) << "the SFTP service replaces safely";
    EXPECT_EQ(model->message(), unread);
    // docs/b.txt is missing on the server and is the one file to copy. extra.txt is on the server
    // alone and would be open to deletion if the locked folder had been read.
    EXPECT_EQ(model->oneWayCounts(), (SyncModel::OneWayCounts{1, 0, 0, 1})) << "extra.txt stays";

    model->setMode(Mode::bothWays);
    ASSERT_TRUE(scans(*model));
    EXPECT_EQ(model->message(), unread);
    EXPECT_TRUE(model->found().deletionsBlocked);
    // The store holds no baselines yet. a.txt is alike on both sides and is merely adopted, while
    // a file found on one side counts as new there and is copied, not taken for a deletion on the
    // other. "copy left" means that the left version is the one copied. The hidden file does not
    // appear in the plan.
    EXPECT_EQ(actions(model->found().bothWaysPlan),
              (std::map<std::string, std::string>{
                  {"a.txt", "adopt"}, {"docs/b.txt", "copy left"}, {"extra.txt", "copy right"}}));
    ::chmod((fs::path(serverRoot) / "locked").c_str(), 0755);
}

TEST_F(SyncServerTest, ListingHeldBackWhileTheModeChangesIsDropped)
{
    writeOnServer("a.txt", "a");
    writeAged(leftRoot / "b.txt", "b");
    FreezableRelay relay(static_cast<std::uint16_t>(server.port));
    // The model's session goes through the relay, while the fixture's own session and the files
    // written above do not depend on it. The first scan has to succeed, which shows that the later
    // failure comes from the freeze.
    const auto held = openSftpSession(server, relay.port(), settings());
    const auto model = makeModel(held);
    model->setMode(Mode::bothWays);
    ASSERT_TRUE(scans(*model));
    ASSERT_TRUE(model->found().scanned);
    model->setMode(Mode::bothWays);

    // With the relay frozen the listing cannot be answered, so the scan is certain to be under way
    // when the mode changes.
    relay.freeze();
    const QFuture<void> scanning = model->scan();
    EXPECT_TRUE(model->isWorking());
    model->setMode(Mode::oneWay);
    relay.stop(); // the listing under way fails now, and its scan ends
    ASSERT_TRUE(QTest::qWaitFor([&] { return scanning.isFinished(); }, syncPatienceMs));
    EXPECT_FALSE(model->isWorking());
    EXPECT_FALSE(model->found().scanned);
    EXPECT_FALSE(model->found().deletionsBlocked) << "nothing of the dropped scan is taken over";
    // The failed listing belongs to a scan nobody waits for any more, so its error must not show
    // up as a message in the new mode.
    EXPECT_FALSE(model->message().has_value());
}

TEST_F(SyncServerTest, TwoWayRunsLeaveBothTreesAlikeAndASecondScanUnchanged)
{
    writeAged(leftRoot / "a.txt", "alpha");
    // The server has no "sub" yet, so the run must create two levels of folders before this file
    // can be stored.
    writeAged(leftRoot / "sub" / "deeper" / "b.bin", std::string(300'000, 'b'));
    writeAged(leftRoot / "gone.txt", "to be deleted on the left");
    writeOnServer("c.txt", "charlie from the server");
    // Being the same on both sides, this file needs no transfer, yet it must still get a baseline:
    // it is one of the five counted below.
    writeOnServer("both.txt", "the same on both sides");
    writeAged(leftRoot / "both.txt", "the same on both sides");
    const auto model = makeModel(session);
    model->setMode(Mode::bothWays);
    model->setBothWaysOptions({"", "", true, 2.0, false});

    ASSERT_TRUE(scans(*model));
    EXPECT_TRUE(model->found().cannotReplace.empty());
    const SyncModel::RunResult first = runBothWays(*model);
    EXPECT_TRUE(first.handedOver);
    EXPECT_EQ(first.staleCount, 0);
    EXPECT_EQ(digests(leftRoot), digests(serverRoot));
    // A comparison in SQLite yields 1 or 0, so the sum counts the rows in which size and time
    // agree on both sides. "5|5" means five files recorded and all five matching.
    EXPECT_EQ(sqliteCli(database,
                        "SELECT count(*), sum(a_size = b_size AND a_mtime = b_mtime) FROM sync_baselines;"),
              "5|5");

    // Edits on both sides, a new file on each, and a deletion on the left.
    writeAged(leftRoot / "a.txt", "alpha, edited here", -60s);
    // A negative age dates the edit a minute later than an age of zero would, so it differs from
    // the recorded state in time as well as in size.
    writeOnServer("c.txt", "charlie, edited on the server", -60s);
    writeOnServer("sub/new-there.txt", "new on the server", -60s);
    writeAged(leftRoot / "new-here.txt", "new here", -60s);
    fs::remove(leftRoot / "gone.txt");
    ASSERT_TRUE(scans(*model));
    // The baselines of the first run decide here. gone.txt has one and is missing on the left, so
    // it is removed on the right instead of being copied back. The two new files have none and are
    // copied.
    EXPECT_EQ(actions(model->found().bothWaysPlan),
              (std::map<std::string, std::string>{{"a.txt", "copy left"},
                                                  {"both.txt", "unchanged"},
                                                  {"c.txt", "copy right"},
                                                  {"gone.txt", "remove right"},
                                                  {"new-here.txt", "copy left"},
                                                  {"sub/deeper/b.bin", "unchanged"},
                                                  {"sub/new-there.txt", "copy right"}}));
    // Two files are copied from the left (a.txt, new-here.txt), two from the right (c.txt,
    // sub/new-there.txt), and gone.txt is removed. The two unchanged files are not counted.
    EXPECT_EQ(model->bothWaysCounts(), (SyncModel::BothWaysCounts{2, 2, 1, 0, 0}));
    runBothWays(*model);
    EXPECT_EQ(digests(leftRoot), digests(serverRoot));
    EXPECT_FALSE(fs::exists(fs::path(serverRoot) / "gone.txt"));
    // Five baselines, less gone.txt, plus the two new files, make six.
    EXPECT_EQ(sqliteCli(database, "SELECT count(*), sum(a_size = b_size) FROM sync_baselines;"), "6|6");
    // The baseline must go together with the file. If it stayed, a new gone.txt on one side would
    // look like a file deleted on the other.
    EXPECT_EQ(sqliteCli(database, "SELECT count(*) FROM sync_baselines WHERE path = 'gone.txt';"), "0");

    ASSERT_TRUE(scans(*model));
    for (const auto &[path, action] : actions(model->found().bothWaysPlan))
        EXPECT_EQ(action, "unchanged") << path;
}

TEST_F(SyncServerTest, ChangesAfterTheScanAreLeftOutAndAfterTheRecheckKeepTheirBytes)
{
    writeAged(leftRoot / "early.txt", "early, from the left");
    writeAged(leftRoot / "late.txt", "late, from the left");
    writeAged(leftRoot / "calm.txt", "calm, from the left");
    // The two versions differ and no baseline says which side changed, so the scan reports a
    // conflict.
    writeOnServer("late.txt", "late, as the server had it", 600s);
    const auto model = makeModel(session);
    model->setMode(Mode::bothWays);
    ASSERT_TRUE(scans(*model));
    ASSERT_EQ(actions(model->found().bothWaysPlan),
              (std::map<std::string, std::string>{
                  {"calm.txt", "copy left"}, {"early.txt", "copy left"}, {"late.txt", "conflict"}}));
    // Settles the conflict in favour of the left, which puts an upload over the server's late.txt
    // into the run.
    model->setResolution("late.txt", TwoWaySync::Resolution::keepLeft);

    // Between the scan and the run the left early.txt is edited: it is left out. After the re-check the
    // server's late.txt is edited: the guarded replace leaves it as it is.
    writeAged(leftRoot / "early.txt", "early, edited before the run", -60s);
    // The hook runs once the re-check is over, so the model cannot notice this edit and counts
    // early.txt alone as stale. What is left to protect late.txt is the check made when the file
    // is replaced.
    const SyncModel::RunResult result = runBothWays(
        *model, [&] { writeOnServer("late.txt", "late, edited on the server during the run", -60s); });
    EXPECT_EQ(result.staleCount, 1);
    EXPECT_EQ(actions(model->found().stale),
              (std::map<std::string, std::string>{{"early.txt", "copy left"}}));
    EXPECT_FALSE(fs::exists(fs::path(serverRoot) / "early.txt"));
    EXPECT_EQ(textOf(fs::path(serverRoot) / "late.txt"), "late, edited on the server during the run");
    EXPECT_EQ(textOf(fs::path(serverRoot) / "calm.txt"), "calm, from the left");
    // The queue finds rows by their path at the destination. The refused upload stays there as
    // needing attention and is not reported as done.
    const std::vector<QueueRow> rows = queue.rowsFor(serverRoot + "/late.txt");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.front().state, TransferState::needsAttention);
    // A baseline is recorded for a file that was really brought into line. early.txt and late.txt
    // get none, so a later scan decides about them afresh.
    EXPECT_EQ(sqliteCli(database, "SELECT path FROM sync_baselines;"), "calm.txt");
}

// vsftpd, reached over plain FTP, on the right.
class SyncFtpTest : public PaneTest {};

TEST_F(SyncFtpTest, FtpServerThatCannotReplaceSafelyIsNamedInBothModes)
{
    CORVANE_REQUIRE_FTP_ACCOUNT(account);
    const auto ftp = FTPSession::create(account.plainEndpoint,
                                        FTPCredentials{account.user, account.password, std::nullopt});
    // A random name keeps this run apart from files that other runs have put into the same
    // account.
    const std::string folder = "/sync-" + Uuid::random().toString();
    TempFolder temp;
    const fs::path local = temp / "left";
    writeAged(local / "a.txt", "a");
    writeAged(local / "docs" / "b.txt", "b");
    // These files are written directly on the disk below account.root. The pane sees the same
    // folder over FTP without that prefix, as "/sync-" and the id.
    writeAged(account.root + folder + "/a.txt", "a");
    writeAged(account.root + folder + "/extra.txt", "only on the server");
    PaneModel left("Left", std::make_shared<LocalFileService>(), local.string(), *defaults);
    PaneModel right("Server", ftp, folder, *defaults);
    right.setProfile(serverProfile("Test FTP", account.plainEndpoint, account.user));
    SyncModel model(left, right, std::make_shared<SQLiteStateStore>(temp / "corvane.sqlite"));

    ASSERT_TRUE(scans(model));
    // The warning carries the profile's name, not the pane's title "Server".
    EXPECT_EQ(model.found().cannotReplace, std::vector<QString>{"Test FTP"});
    EXPECT_EQ(model.oneWayCounts(), (SyncModel::OneWayCounts{1, 0, 0, 1}));
    // The local folder is now the side written. The counts stay the same because the trees mirror
    // each other: extra.txt is the file to copy, and docs/b.txt is the one without a counterpart.
    model.setDirection(Direction::rightToLeft);
    ASSERT_TRUE(scans(model));
    EXPECT_TRUE(model.found().cannotReplace.empty()) << "only the side written is asked";
    EXPECT_EQ(model.oneWayCounts(), (SyncModel::OneWayCounts{1, 0, 0, 1}));

    // Both sides are written in this mode, so the server is named again although the direction
    // still points to the left.
    model.setMode(Mode::bothWays);
    ASSERT_TRUE(scans(model));
    EXPECT_EQ(model.found().cannotReplace, std::vector<QString>{"Test FTP"});
    EXPECT_FALSE(model.found().deletionsBlocked);
    EXPECT_EQ(actions(model.found().bothWaysPlan),
              (std::map<std::string, std::string>{
                  {"a.txt", "adopt"}, {"docs/b.txt", "copy left"}, {"extra.txt", "copy right"}}));
    // The folder lies in the account's root and not in temp, so it has to be removed here.
    fs::remove_all(account.root + folder);
}

} // namespace
} // namespace corvane::test
