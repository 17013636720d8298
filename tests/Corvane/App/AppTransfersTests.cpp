// Transfers between the panes through the application model, against the test sshd and vsftpd as two saved
// servers: the jobs' fields as the database holds them and the files as they arrive, the sleep inhibition,
// launcher badge and "Transfer finished" seams, restored jobs finding their one server, remote editing's
// upload, and confirmed moves and copies and the clipboard on a server pane. Each test runs the application
// in a private home with its own database.

#include "Corvane/App/AppDatabase.h"
#include "Corvane/App/AppModel.h"
#include "Corvane/App/WindowModels.h"
#include "Corvane/Connections/ConnectionModel.h"
#include "Corvane/Interaction/InteractionCenter.h"
#include "Corvane/MainWindow/MainWindow.h"
#include "Corvane/MainWindow/MainWindowModels.h"
#include "Corvane/Pane/PaneMarks.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Pane/PaneSelection.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Pane/PaneTabsModel.h"
#include "Corvane/Preferences/Preferences.h"
#include "Corvane/Profiles/ProfilesModel.h"
#include "Corvane/Queue/QueueModel.h"
#include "Corvane/Queue/TransferActivity.h"
#include "Corvane/Queue/TransfersController.h"
#include "Corvane/RemoteEdit/RemoteEditController.h"
#include "Corvane/Shared/AppMessages.h"
#include "Corvane/Updates/UpdaterModel.h"
#include "Platform/DesktopNotifications.h"
#include "Platform/LauncherBadge.h"
#include "Platform/SleepInhibitor.h"
#include "SQLiteStore/SQLiteStateStore.h"
#include "TransferCore/PathText.h"
#include "TransferCore/Profiles/ConnectionProfile.h"
#include "TransferCore/Queue/TargetExpectation.h"
#include "TransferCore/StoredDate.h"
#include "tests/Corvane/App/AppTestSupport.h"
#include "tests/Corvane/Connections/ConnectionTestSupport.h"
#include "tests/Corvane/FutureWaits.h"
#include "tests/Corvane/Queue/QueueReadersSupport.h"
#include "tests/Corvane/Queue/QueueTestSupport.h"
#include "tests/SFTPAdapter/SSHTestAccount.h"
#include "tests/SFTPAdapter/SftpTestServer.h"
#include "tests/TransferCore/Queue/QueueTestSupport.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QSignalSpy>

namespace corvane {
namespace {

using test::AppHome;
using test::sha256;
using test::sqlite;

// Each test drives one real AppModel through the calls the window would make, then checks the
// outcome from outside: rows read with sqlite, hashes of the files on disk, and what the recording
// seams collected in Seen. The order of calls matters. Files and database rows a test needs at
// startup come first, the first app() call creates the model, save() stores a profile, and show()
// connects a pane to it. Transfers end on background work, so a test waits with settled() before
// it reads results, and no single wait on the queue or a condition lasts longer than this limit of
// one minute.
constexpr int patienceMs = 60'000;

using test::await;
using test::awaitedValue;

// What the desktop seams were told.
struct Seen {
    // Kept in call order, so a "begin" with no "end" after it is an inhibition still held; the
    // pause test waits for exactly this second entry.
    std::vector<std::string> inhibitions; // "begin <reason>" and "end"
    // One entry per notification as {transferred, failed, needing a decision}: a job of two files
    // that both arrive gives {2, 0, 0}.
    std::vector<std::array<std::int64_t, 3>> notifications;
    // Every update is kept, and the last entry is the state the launcher was left in: {0, no
    // progress} once nothing runs.
    std::vector<std::pair<std::int64_t, std::optional<double>>> badges; // active, progress
};

// Holds a reference, not a copy, because the recorder itself is handed over to the model by
// unique_ptr and the test can no longer reach it. The Seen must therefore outlive the model.
struct RecordingInhibitor final : SleepInhibitor {
    explicit RecordingInhibitor(Seen &seen) : seen(seen) {}
    void begin(const QString &reason) override
    {
        seen.inhibitions.push_back("begin " + reason.toStdString());
    }
    void end() override { seen.inhibitions.push_back("end"); }
    Seen &seen;
};
struct RecordingBadge final : LauncherBadge {
    explicit RecordingBadge(Seen &seen) : seen(seen) {}
    // The second count and the last flag are dropped; the tests compare only the active count and
    // the progress.
    void update(std::int64_t active, std::int64_t, std::optional<double> progress, bool) override
    {
        seen.badges.emplace_back(active, progress);
    }
    Seen &seen;
};
struct RecordingNotifications final : DesktopNotifications {
    explicit RecordingNotifications(Seen &seen) : seen(seen) {}
    void postTransferFinished(std::int64_t transferred, std::int64_t failed,
                              std::int64_t needDecision) override
    {
        seen.notifications.push_back({transferred, failed, needDecision});
    }
    Seen &seen;
};

// The application in a private home with the test sshd as a saved server (signed in with the test key) and
// vsftpd as another (typed password), and the desktop seams recorded.
class AppTransfersTest : public test::SftpServerTest {
protected:
    void SetUp() override
    {
        SftpServerTest::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so it has to
        // be asked for here. Without this check the lines below would use a server folder that may
        // never have been made.
        if (IsSkipped() || HasFatalFailure())
            return;
        std::filesystem::create_directories(home.home() / "from");
        std::filesystem::create_directories(home.home() / "to");
        // Only built here and not yet saved: saving would create the model, and a test such as the
        // restored job one must first write to the database.
        sshProfile = test::serverProfile(
            "Test server", Endpoint{server.host, server.port, TransferProtocol::sftp}, server.user);
        sshProfile->authMethod = AuthMethod::privateKey;
        sshProfile->privateKeyPath = server.key;
        sshProfile->remotePath = folder->path();
    }

    // The model, made once the database holds what the test put there.
    AppModel &app()
    {
        // The bot and the recorders are put in place together with the model, before the caller
        // gets it. A question asked during the first sign-in then finds an answer, and no begin,
        // badge or notification of the first job goes unrecorded.
        if (!model) {
            model = std::make_unique<AppModel>();
            bot = std::make_unique<test::AnsweringBot>(model->interactions());
            bot->rule = test::acceptAndType(ftpPassword());
            model->transferActivity().setDesktopServices(std::make_unique<RecordingInhibitor>(seen),
                                                         std::make_unique<RecordingBadge>(seen),
                                                         std::make_unique<RecordingNotifications>(seen));
        }
        return *model;
    }
    // Returns void because ASSERT_TRUE leaves the function it stands in; a failure is recorded but
    // ends only this helper, and the calling test goes on.
    void save(const ConnectionProfile &profile)
    {
        ASSERT_TRUE(awaitedValue(app().profiles().save(profile, std::nullopt)));
    }
    // Shows `profile` in `pane` at `location`.
    void show(PaneModel &pane, const ConnectionProfile &profile, const std::string &location)
    {
        // The connection comes first and is waited for, because the pane is given a finished
        // service. A null service stops here instead of being attached.
        const auto service = test::awaited(app().connections().service(profile));
        ASSERT_NE(service, nullptr);
        await(pane.navigation().attachService(service, location, profile));
    }
    // Gives an empty string when the variable is not set, so the tests that use only the sshd,
    // which sign in by key, run without it.
    std::string ftpPassword() const
    {
        const auto file = test::testServerVariable("CORVANE_TEST_FTP_PASSWORD_FILE");
        return file ? test::firstLineOf(*file) : std::string();
    }
    // Gives nothing unless host, port and user are all set, which lets a test leave out only its
    // FTP part. The port text must be a number, since std::stoll throws otherwise.
    std::optional<ConnectionProfile> ftpProfile() const
    {
        const auto host = test::testServerVariable("CORVANE_TEST_FTP_HOST");
        const auto port = test::testServerVariable("CORVANE_TEST_FTP_PORT_PLAIN");
        const auto user = test::testServerVariable("CORVANE_TEST_FTP_USER");
        if (!host || !port || !user)
            return std::nullopt;
        ConnectionProfile profile =
            test::serverProfile("Files", Endpoint{*host, std::stoll(*port), TransferProtocol::ftp}, *user);
        // This endpoint is plain FTP, so the profile already carries the acknowledgement that the
        // connection is not encrypted.
        profile.acknowledgedUnencrypted = true;
        profile.remotePath = "/";
        return profile;
    }
    // Waits until every row of the queue has finished.
    bool settled() { return test::queueSettled(app().queue(), patienceMs); }
    // The fields of the newest job as the jobs table holds them.
    std::string newestJob() const
    {
        // The columns come back joined by "|" with a newline at the end, and the two flags as 0 or
        // 1, for example "download|localhost|22|sftp|0|1|copy|skip". The highest rowid is the row
        // inserted last, so a test reads this after each transfer, before queuing the next.
        return sqlite(home.database(),
                      "select direction, host, port, protocol, remote, source_local, operation, "
                      "conflict_policy from jobs order by rowid desc limit 1;");
    }

    // The order of these members is a rule. The private home must exist before the application and
    // the model look for their files, and destruction runs backwards, so the home goes away after
    // everything that uses it.
    AppHome home;
    test::TestApplication application;
    // Declared before the model, so it is destroyed after it; the recorders inside the model write
    // here through references until then.
    Seen seen;
    std::unique_ptr<AppModel> model;
    // Declared after the model because it works on the model's interactions and has to be gone
    // before them.
    std::unique_ptr<test::AnsweringBot> bot;
    std::optional<ConnectionProfile> sshProfile;
};

// Four routes run one after the other on the same file, and each is settled and checked before the
// next is queued, since newestJob() sees only the last one. The left pane stays on "from" through
// the first three, and the right pane changes from a local folder to the server.
TEST_F(AppTransfersTest, EachRouteCarriesItsJobFieldsAndItsFilesArriveWhole)
{
    const std::filesystem::path from = home.home() / "from";
    test::writeFile(from / "a.bin", std::string(700'000, 'a'));
    test::writeFile(from / "tree" / "b.txt", "bravo");
    AppModel &model = app();
    save(*sshProfile);
    PaneModel &left = model.sides().left().currentTab();
    PaneModel &right = model.sides().right().currentTab();
    await(left.navigation().navigate(from.string()));

    // This computer to this computer.
    await(right.navigation().navigate((home.home() / "to").string()));
    // No destination folder is named, so the files go to the folder the right pane shows. The list
    // mixes a file and a folder, and the folder arrives with its content under its own name.
    await(model.transfers().queueTransfer({(from / "a.bin").string(), (from / "tree").string()}, &left, right,
                                          std::nullopt, TransferOperation::copy, ConflictPolicy::skip));
    ASSERT_TRUE(settled());
    // A copy within this computer is stored as a download from localhost with the remote flag 0
    // and the local source flag 1. The direction alone therefore does not tell that a server takes
    // part.
    EXPECT_EQ(newestJob(), "download|localhost|22|sftp|0|1|copy|skip\n");
    EXPECT_EQ(sha256(home.home() / "to" / "a.bin"), sha256(from / "a.bin"));
    EXPECT_EQ(sha256(home.home() / "to" / "tree" / "b.txt"), sha256(from / "tree" / "b.txt"));

    // Upload into the server folder the right side shows.
    show(right, *sshProfile, folder->path());
    // No policy is given this time, so the job must be stored with the default from the
    // preferences; the expected text is built from that preference and not from a fixed word.
    await(model.transfers().queueTransfer({(from / "a.bin").string()}, &left, right, std::nullopt,
                                          TransferOperation::copy, std::nullopt));
    ASSERT_TRUE(settled());
    EXPECT_EQ(newestJob(), "upload|" + server.host + "|" + std::to_string(server.port) + "|sftp|1|1|copy|" +
                               std::string(toString(model.preferences().defaultConflictPolicy())) + "\n");
    EXPECT_EQ(sha256(folder->path() + "/a.bin"), sha256(from / "a.bin"));

    // Download from the server into this computer's folder.
    std::filesystem::create_directories(home.home() / "back");
    // The named folder wins over the one the left pane shows. That pane is still on "from", where
    // a.bin already exists, so ignoring the argument would aim the download at the original.
    await(model.transfers().queueTransfer({folder->path() + "/a.bin"}, &right, left,
                                          (home.home() / "back").string(), TransferOperation::copy,
                                          ConflictPolicy::replace));
    ASSERT_TRUE(settled());
    EXPECT_EQ(newestJob(),
              "download|" + server.host + "|" + std::to_string(server.port) + "|sftp|1|0|copy|replace\n");
    EXPECT_EQ(sha256(home.home() / "back" / "a.bin"), sha256(from / "a.bin"));
    // Looks at the items of all jobs so far, the nested tree included: joining a folder and a name
    // must never leave a double slash in a stored target.
    EXPECT_EQ(sqlite(home.database(), "select count(*) from items where target_path like '%//%';"), "0\n");

    // Server to server: the sshd's file to vsftpd.
    const std::optional<ConnectionProfile> ftp = ftpProfile();
    // The three routes above have been checked by now; only the last one needs the second server.
    if (!ftp)
        GTEST_SKIP() << "no vsftpd";
    save(*ftp);
    const std::string ftpRoot = test::testServerVariable("CORVANE_TEST_FTP_ROOT").value_or("");
    // A random name keeps runs that share the server's root from meeting each other's files.
    const std::string landing = "app-transfers-" + Uuid::random().toString();
    std::filesystem::create_directories(ftpRoot + "/" + landing);
    test::runCommand({"chown", server.user, ftpRoot + "/" + landing});
    show(left, *ftp, "/" + landing);
    await(model.transfers().queueTransfer({folder->path() + "/a.bin"}, &right, left, std::nullopt,
                                          TransferOperation::copy, ConflictPolicy::replace));
    ASSERT_TRUE(settled());
    // Between two servers the job is stored as an upload with the endpoint of the destination.
    // Only the local source flag, 0 here and 1 for an upload from this computer, tells it from a
    // plain upload.
    EXPECT_EQ(newestJob(), "upload|" + ftp->endpoint.host + "|" + std::to_string(ftp->endpoint.port) +
                               "|ftp|1|0|copy|replace\n");
    EXPECT_EQ(sha256(ftpRoot + "/" + landing + "/a.bin"), sha256(from / "a.bin"));
    std::filesystem::remove_all(ftpRoot + "/" + landing);
}

TEST_F(AppTransfersTest, ActivityIsHeldWhileRowsRunAndTheNotificationFollowsTheSettledJob)
{
    const std::filesystem::path from = home.home() / "from";
    test::writeFile(from / "one", "1");
    test::writeFile(from / "two", "22");
    AppModel &model = app();
    // Switched on before the job is queued, so the test does not depend on the default of the
    // preference.
    model.preferences().setNotifiesOnJobFinish(true);
    PaneModel &right = model.sides().right().currentTab();
    await(right.navigation().navigate((home.home() / "to").string()));
    // The source pane may be null when the sources are paths of this computer.
    await(model.transfers().queueTransfer({(from / "one").string(), (from / "two").string()}, nullptr, right,
                                          std::nullopt, TransferOperation::copy, std::nullopt));
    ASSERT_TRUE(settled());
    // settled() looks at the rows, while the notification is posted on its own path and may come a
    // moment later, so it is waited for separately.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !seen.notifications.empty(); }, patienceMs));
    // Lets remaining work finish before anything is counted; otherwise a second notification or a
    // second begin could arrive after the checks and go unnoticed.
    ASSERT_TRUE(test::backgroundWorkSettled());
    // Two files give a single pair: the inhibition spans the whole activity and is not taken and
    // dropped for each row.
    EXPECT_EQ(seen.inhibitions, (std::vector<std::string>{"begin Transferring files", "end"}));
    ASSERT_EQ(seen.notifications.size(), 1u) << "once per job, after it settled";
    EXPECT_EQ(seen.notifications.front(), (std::array<std::int64_t, 3>{2, 0, 0}));
    ASSERT_FALSE(seen.badges.empty());
    EXPECT_EQ(seen.badges.back(), (std::pair<std::int64_t, std::optional<double>>{0, std::nullopt}));
    EXPECT_EQ(model.transferActivity().activeCount(), 0);
    EXPECT_EQ(model.transferActivity().overallProgress(), std::nullopt);
}

// Follows a single upload from running to paused and checks that the inhibition, the badge text
// and the window title agree at each step.
TEST_F(AppTransfersTest, PausingTheQueueEndsTheActivity)
{
    const std::filesystem::path from = home.home() / "from";
    // 64 MiB keep the row running long enough for the checks made before the pause.
    test::writeFile(from / "big", std::string(64 * 1024 * 1024, 'b'));
    AppModel &model = app();
    save(*sshProfile);
    PaneModel &right = model.sides().right().currentTab();
    show(right, *sshProfile, folder->path());
    await(model.transfers().queueTransfer({(from / "big").string()}, nullptr, right, std::nullopt,
                                          TransferOperation::copy, ConflictPolicy::replace));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !seen.inhibitions.empty(); }, patienceMs));
    EXPECT_EQ(model.transferActivity().activeCount(), 1);
    // The title's badge follows the launcher's: shown while the row runs, and only while the user wants it.
    EXPECT_FALSE(model.transferActivity().badgeText().isEmpty());
    // The window is built while the badge already shows, so its title has to take in the present
    // state and cannot rely on a later change signal.
    const MainWindow window(mainWindowModels(model));
    EXPECT_TRUE(
        window.windowTitle().endsWith(QStringLiteral(" \u2014 ") + model.transferActivity().badgeText()))
        << window.windowTitle().toStdString();
    QSignalSpy changes(&model.transferActivity(), &TransferActivity::badgeTextChanged);
    model.preferences().setShowsDockProgress(false);
    // Called by hand so that the changed preference takes effect now and not with some later
    // progress of the transfer.
    model.transferActivity().update();
    EXPECT_EQ(model.transferActivity().badgeText(), QString());
    EXPECT_EQ(window.windowTitle(),
              QStringLiteral("Corvane ") + QString::fromStdString(UpdaterModel::currentVersion()));
    EXPECT_FALSE(changes.isEmpty());
    model.preferences().setShowsDockProgress(true);
    model.transferActivity().update();
    EXPECT_FALSE(model.transferActivity().badgeText().isEmpty());

    model.queue().transferQueues().pauseAll();
    // The first entry is the "begin" waited for above, so the second has to be the "end" that the
    // pause brings.
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.inhibitions.size() == 2; }, patienceMs));
    EXPECT_EQ(seen.inhibitions.back(), "end");
    EXPECT_EQ(model.queue().rows().front().state, TransferState::paused);
    EXPECT_EQ(model.transferActivity().badgeText(), QString()) << "paused rows alone show no badge";
}

// A folder of small files goes up in runs of several: a pause stops the runs under way, a resume brings the
// rest, and a cancel leaves no partial file on the server. Every file that arrives is whole.
TEST_F(AppTransfersTest, SmallFilesGoUpInRunsThatPauseResumeAndCancelFileByFile)
{
    const std::filesystem::path from = home.home() / "from";
    // Sizes run from 100 to 499 bytes and the letter changes with the index: f0 holds 100 times
    // "a", f27 holds 127 times "b". No two files of a folder are alike, so a cut or swapped file
    // shows up as a wrong hash.
    for (const char *folderName : {"small", "other"})
        for (int index = 0; index < 400; ++index)
            test::writeFile(
                from / folderName / ("f" + std::to_string(index)),
                std::string(100 + static_cast<std::size_t>(index), static_cast<char>('a' + index % 26)));
    AppModel &model = app();
    save(*sshProfile);
    PaneModel &right = model.sides().right().currentTab();
    show(right, *sshProfile, folder->path());
    // The marker in the name is how an upload that has not finished is told from a file that
    // arrived.
    const auto isPartial = [](const std::filesystem::path &file) {
        return file.filename().string().find(".corvane-part-") != std::string::npos;
    };
    const auto partials = [&](const std::string &name) {
        return std::ranges::count_if(std::filesystem::directory_iterator(folder->path() + "/" + name),
                                     [&](const auto &entry) { return isPartial(entry.path()); });
    };
    // How many files arrived, each checked whole.
    const auto arrived = [&](const std::string &name) {
        std::size_t files = 0;
        for (const auto &entry : std::filesystem::directory_iterator(folder->path() + "/" + name)) {
            // A partial file is incomplete by nature, so its hash could not match and it must not
            // count as arrived.
            if (isPartial(entry.path()))
                continue;
            // EXPECT and not ASSERT, so every damaged file is reported with its path and the count
            // still comes back to the caller.
            EXPECT_EQ(sha256(entry.path()), sha256(from / name / entry.path().filename())) << entry.path();
            ++files;
        }
        return files;
    };
    // Covers all rows of the queue, also those of earlier jobs, and is true for an empty queue.
    const auto rowsIn = [&](std::initializer_list<TransferState> states) {
        return std::ranges::all_of(model.queue().rows(), [&](const QueueRow &row) {
            return std::ranges::find(states, row.state) != states.end();
        });
    };

    await(model.transfers().queueTransfer({(from / "small").string()}, nullptr, right, std::nullopt,
                                          TransferOperation::copy, ConflictPolicy::replace));
    // The runs under way stop (their files paused), the files not begun wait under the paused job, and
    // nothing more arrives.
    model.queue().transferQueues().pauseAll();
    // Completed is allowed because some files may have arrived before the pause, and queued
    // because others had not begun. The wait ends only when no row is in any other state, such as
    // running.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return rowsIn({TransferState::paused, TransferState::completed, TransferState::queued});
        },
        patienceMs));
    const std::size_t whilePaused = arrived("small");
    // Once the stopped runs have ended and what they told has been applied, the rows are as they were.
    ASSERT_TRUE(test::runsEnded(model.queue()));
    ASSERT_TRUE(test::eventsApplied(model.queue()));
    // A stopped run that still wrote a file after the pause would raise this count.
    EXPECT_EQ(arrived("small"), whilePaused);
    EXPECT_TRUE(rowsIn({TransferState::paused, TransferState::completed, TransferState::queued}));
    model.queue().transferQueues().resumeAll();
    ASSERT_TRUE(settled());
    EXPECT_TRUE(rowsIn({TransferState::completed}));
    // Files finished before the pause and files sent after the resume together make all 400, and
    // arrived() has hashed each of them again.
    EXPECT_EQ(arrived("small"), 400u);
    EXPECT_EQ(partials("small"), 0);

    await(model.transfers().queueTransfer({(from / "other").string()}, nullptr, right, std::nullopt,
                                          TransferOperation::copy, ConflictPolicy::replace));
    // Cancelled without waiting for a first file, so how many of them got through is left open.
    model.queue().transferQueues().cancelAll();
    ASSERT_TRUE(settled());
    // The completed rows include those of "small", which are still in the queue; "other" may add
    // completed and cancelled ones.
    EXPECT_TRUE(rowsIn({TransferState::completed, TransferState::cancelled}));
    // Waited for because the removal of a partial file on the server may come after its row has
    // settled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return partials("other") == 0; }, patienceMs))
        << "no partial file is left";
    // The count is not used, since any number may have arrived before the cancel; the call is made
    // for the hash check it does on each file.
    arrived("other");
}

// The parameter is the number of saved profiles that have the endpoint of the restored job.
class RestoredJobTest : public AppTransfersTest, public testing::WithParamInterface<int> {};

TEST_P(RestoredJobTest, ResumesUnderItsOneServerAndIsLeftAloneWithTwo)
{
    const int matching = GetParam();
    const std::filesystem::path source = home.home() / "from" / "restored.txt";
    test::writeFile(source, "restored");
    const std::string target = folder->path() + "/restored.txt";
    // Written into the database before the first call of app(), so the model finds the job there
    // as if an earlier run had left it behind.
    const Uuid job = test::savedUpload(home.database(), sshProfile->endpoint, source.string(), target).id;
    save(*sshProfile);
    // One profile is already saved, so this adds matching - 1 more: none for 1, one for 2. The
    // added one shares the endpoint and differs in the user, which leaves it undecided whose job
    // it is.
    for (int more = 1; more < matching; ++more) {
        const ConnectionProfile other =
            test::serverProfile("Same server, other account", sshProfile->endpoint, "someone-else");
        save(other);
    }
    // Started only after the profiles are saved, because the restored job is matched against them.
    await(app().start());
    if (matching == 1) {
        EXPECT_EQ(app().queue().notice(), "1 paused job waits for you to continue it.");
        ASSERT_EQ(app().queue().rows().size(), 1u);
        // A restored job does not start by itself; the upload begins with this resume.
        app().queue().transferQueues().resumeAll();
        ASSERT_TRUE(settled());
        EXPECT_EQ(sha256(target), sha256(source));
    } else {
        EXPECT_EQ(app().queue().notice(),
                  "1 unfinished job belongs to a server that is no longer saved and was left alone.");
        EXPECT_TRUE(app().queue().rows().empty());
        // Left alone means that the job is kept: it is missing from the queue's rows but stays
        // paused in the database, and nothing has been sent.
        EXPECT_EQ(sqlite(home.database(), "select state from jobs where id = '" + job.toString() + "';"),
                  "paused\n");
        EXPECT_FALSE(std::filesystem::exists(target));
    }
}

INSTANTIATE_TEST_SUITE_P(SavedServers, RestoredJobTest, testing::Values(1, 2),
                         [](const testing::TestParamInfo<int> &info) {
                             // Gives the two instances the readable endings "One" and "Two" in
                             // place of an index.
                             return info.param == 1 ? std::string("One") : std::string("Two");
                         });

// Goes through the answers of an upload in turn: unknown server, matching snapshot, changed file,
// removed file, and a pause in the middle. The future must say true only when the bytes are on the
// server.
TEST_F(AppTransfersTest, RemoteEditUploadTellsWhetherTheFileReachedTheServer)
{
    const std::filesystem::path copy = home.home() / "from" / "notes.txt";
    test::writeFile(copy, "edited notes");
    const std::string remote = folder->makeFile("notes.txt", "the notes");
    // The test process made the file, so it is handed to the account that signs in, which has to
    // be able to replace it.
    folder->giveToAccount(remote);
    AppModel &model = app();
    save(*sshProfile);
    EXPECT_EQ(model.remoteEditing().serverName(sshProfile->id()), "Test server");
    EXPECT_EQ(model.remoteEditing().serverName(Uuid::random()), "a server");
    EXPECT_FALSE(awaitedValue(model.remoteEditing().upload(copy.string(), remote, Uuid::random(), {})))
        << "no such server: nothing queued";

    // Size and modification time are read over the server connection, as an editing session would
    // have seen them when it began.
    const RemoteEntry before = session->stat(remote, {});
    const TargetExpectation snapshot =
        TargetExpectation::matching(SourceSnapshot{before.size, before.modifiedAt, std::nullopt});
    EXPECT_TRUE(
        awaitedValue(model.remoteEditing().upload(copy.string(), remote, sshProfile->id(), snapshot)));
    EXPECT_EQ(sha256(remote), sha256(copy));

    // The server's file changed since the session's snapshot: it needs attention and keeps its bytes.
    folder->makeFile("notes.txt", "someone else's notes, longer");
    folder->giveToAccount(remote);
    const std::string theirs = sha256(remote);
    // The old snapshot is used again on purpose. It says 9 bytes for "the notes" while the file
    // now has 28, so the sizes alone show the change, even if both writes fell into the same
    // second.
    EXPECT_FALSE(
        awaitedValue(model.remoteEditing().upload(copy.string(), remote, sshProfile->id(), snapshot)));
    EXPECT_EQ(sha256(remote), theirs);

    // The server's file was removed since the snapshot: it needs attention and is not written anew.
    const RemoteEntry theirsBefore = session->stat(remote, {});
    std::filesystem::remove(remote);
    // This snapshot was read just before the removal, so the missing file is the only thing that
    // does not match.
    EXPECT_FALSE(awaitedValue(
        model.remoteEditing().upload(copy.string(), remote, sshProfile->id(),
                                     TargetExpectation::matching(SourceSnapshot{
                                         theirsBefore.size, theirsBefore.modifiedAt, std::nullopt}))));
    EXPECT_FALSE(std::filesystem::exists(remote)) << "a removed file is never brought back";
    EXPECT_EQ(model.queue().rows().back().state, TransferState::needsAttention);

    // Paused by the user before it ends: no answer while it is paused, since a resume still sends it; the
    // answer comes once it has arrived.
    const std::filesystem::path big = home.home() / "from" / "big.bin";
    const std::string bigOnServer = folder->path() + "/big.bin";
    // 96 MiB, so that the pause below still finds the upload on its way.
    test::writeFile(big, std::string(96 * 1024 * 1024, 'x'));
    // The future is kept and not waited for: the test has to act on the queue while the answer is
    // still open.
    QFuture<bool> upload = model.remoteEditing().upload(big.string(), bigOnServer, sshProfile->id(), {});
    // Finds the row by its target, because the queue still holds the rows of the uploads above.
    const auto bigRowIs = [&](std::function<bool(TransferState)> wanted) {
        return std::ranges::any_of(model.queue().rows(), [&](const QueueRow &row) {
            return row.targetPath == bigOnServer && wanted(row.state);
        });
    };
    // The row has to exist before the pause, or pauseAll() could run before there is anything to
    // stop. Any state will do here.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bigRowIs([](TransferState) { return true; }); }, patienceMs));
    model.queue().transferQueues().pauseAll();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return bigRowIs([](TransferState state) { return state == TransferState::paused; }); },
        patienceMs));
    // Gives a wrong early answer the time to show before the future is checked.
    ASSERT_TRUE(test::backgroundWorkSettled());
    EXPECT_FALSE(upload.isFinished()) << "not said to be unsent while a resume would send it";
    model.queue().transferQueues().resumeAll();
    // The same future, not a new upload, delivers the answer after the resume.
    EXPECT_TRUE(awaitedValue(upload));
    EXPECT_EQ(sha256(bigOnServer), sha256(big));
}

TEST_F(AppTransfersTest, AMoveToTheServerIsQueuedAsAMoveAndAMoveOnTheServerIsARename)
{
    const std::filesystem::path from = home.home() / "from";
    test::writeFile(from / "m.txt", "moved");
    folder->makeFolder("sub");
    AppModel &model = app();
    save(*sshProfile);
    PaneModel &left = model.sides().left().currentTab();
    PaneModel &right = model.sides().right().currentTab();
    await(left.navigation().navigate(from.string()));
    show(right, *sshProfile, folder->path());
    model.sides().setFocusedPaneIsLeft(true);
    left.selection().focusEntry("m.txt");
    // Takes the item under the cursor of the focused pane, and the other pane becomes the
    // destination. Nothing is queued until the confirmation on the next line.
    model.transfers().requestTransfer(TransferOperation::move);
    await(model.transfers().confirmPendingTransfer(ConflictPolicy::replace));
    ASSERT_TRUE(settled());
    EXPECT_EQ(newestJob(),
              "upload|" + server.host + "|" + std::to_string(server.port) + "|sftp|1|1|move|replace\n");
    EXPECT_EQ(test::readFile(*folder / "m.txt"), "moved");
    // The original is gone only because this is a move; the content was checked on the server just
    // before.
    EXPECT_FALSE(std::filesystem::exists(from / "m.txt"));

    // Within the server: renamed into the other folder, and the queue gets nothing more.
    const std::size_t rows = model.queue().rows().size();
    show(left, *sshProfile, *folder / "sub");
    // The left pane takes over the subfolder, so the right pane is now the source. It is read
    // again to make sure that it lists the uploaded m.txt before the cursor is put on it.
    await(right.navigation().reload(true));
    model.sides().setFocusedPaneIsLeft(false);
    right.selection().focusEntry("m.txt");
    model.transfers().requestTransfer(TransferOperation::move);
    await(model.transfers().confirmPendingTransfer(ConflictPolicy::ask));
    EXPECT_EQ(model.messages().operationFailure(), std::nullopt);
    EXPECT_EQ(test::readFile(*folder / "sub/m.txt"), "moved");
    EXPECT_FALSE(std::filesystem::exists(*folder / "m.txt"));
    // An unchanged row count shows that the rename was done on the server directly and not as a
    // transfer through the queue.
    EXPECT_EQ(model.queue().rows().size(), rows);
}

TEST_F(AppTransfersTest, BothPanesOnOneServerFolderRefuseACopyOfItsItemsAndQueueNothing)
{
    folder->makeFile("s.txt", "same");
    AppModel &model = app();
    save(*sshProfile);
    show(model.sides().left().currentTab(), *sshProfile, folder->path());
    show(model.sides().right().currentTab(), *sshProfile, folder->path());
    model.sides().setFocusedPaneIsLeft(true);
    model.sides().left().currentTab().selection().focusEntry("s.txt");
    model.transfers().requestTransfer(TransferOperation::copy);
    ASSERT_TRUE(model.transfers().pendingTransfer());
    // False although both panes show one folder: that question is about pasting items beside
    // themselves, while this copy was asked for from pane to pane. The refusal therefore comes
    // only at the confirmation.
    EXPECT_FALSE(model.transfers().pendingTransfer()->isCopyIntoSameFolder());
    // With keepBoth a copy could have landed beside the original as "s 2.txt", so this shows that
    // the refusal does not depend on the conflict policy.
    await(model.transfers().confirmPendingTransfer(ConflictPolicy::keepBoth));

    EXPECT_EQ(model.messages().operationFailure(),
              QStringLiteral("Both panes show the same folder, so the copy would land on "
                             "the original. Open another folder in the other pane first."));
    // An item queued late would otherwise appear only after the empty queue had been checked.
    ASSERT_TRUE(test::backgroundWorkSettled());
    EXPECT_TRUE(model.queue().rows().empty());
    EXPECT_FALSE(std::filesystem::exists(*folder / "s 2.txt"));
}

TEST_F(AppTransfersTest, CopyInAServerPaneWritesItsPathsAsTextAndPasteStagesACopyFromTheServer)
{
    folder->makeFile("one.txt", "1");
    folder->makeFile("two.txt", "2");
    AppModel &model = app();
    save(*sshProfile);
    PaneModel &right = model.sides().right().currentTab();
    show(right, *sshProfile, folder->path());
    model.sides().setFocusedPaneIsLeft(false);
    right.marks().replaceMarks(NameSet{"one.txt", "two.txt"});
    model.transfers().copyToClipboard(TransferOperation::copy);
    const QMimeData *written = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(written, nullptr);
    // One full path per line in listing order, with no newline after the last.
    EXPECT_EQ(written->text().toStdString(), *folder / "one.txt" + "\n" + *folder / "two.txt");
    EXPECT_FALSE(written->hasUrls()) << "server paths are no files of this computer";

    await(model.sides().left().currentTab().navigation().navigate((home.home() / "to").string()));
    model.sides().setFocusedPaneIsLeft(true);
    await(model.transfers().paste());
    ASSERT_TRUE(model.transfers().pendingTransfer());
    EXPECT_EQ(model.transfers().pendingTransfer()->sources,
              (std::vector{*folder / "one.txt", *folder / "two.txt"}));
    // The staged transfer remembers which server the paths belong to, since the paths alone do not
    // say. No destination profile means this computer.
    EXPECT_EQ(model.transfers().pendingTransfer()->sourceProfileID, sshProfile->id());
    EXPECT_EQ(model.transfers().pendingTransfer()->destinationProfileID, std::nullopt);
    await(model.transfers().confirmPendingTransfer(ConflictPolicy::ask));
    ASSERT_TRUE(settled());
    EXPECT_EQ(test::readFile(home.home() / "to" / "two.txt"), "2");
}

} // namespace
} // namespace corvane
