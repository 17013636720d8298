// The queue after a restart, through the application model against the test sshd as a saved server: the
// application quits, or a child running it is killed (kill -9), with failed, needs-attention and paused jobs
// on that server and a job on a server that was deleted since. After the start the rows keep their states and
// reasons, the attention count counts them, "Retry failed" runs them again and the notice counts what it
// restored, each job once by what it waits for, and what it left alone; it follows the jobs and goes once
// none waits. Each test runs the application in a private home with its own database.

#include "Corvane/App/AppModel.h"
#include "Corvane/App/WindowModels.h"
#include "Corvane/Connections/ConnectionModel.h"
#include "Corvane/MainWindow/Banner.h"
#include "Corvane/MainWindow/BannerColumn.h"
#include "Corvane/MainWindow/ContentView.h"
#include "Corvane/MainWindow/MainWindow.h"
#include "Corvane/MainWindow/MainWindowModels.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Pane/PaneTabsModel.h"
#include "Corvane/Profiles/ProfilesModel.h"
#include "Corvane/Queue/QueueModel.h"
#include "Corvane/Queue/TransfersController.h"
#include "TransferCore/Profiles/ConnectionProfile.h"
#include "tests/Corvane/App/AppTestSupport.h"
#include "tests/Corvane/Connections/ConnectionTestSupport.h"
#include "tests/Corvane/FutureWaits.h"
#include "tests/Corvane/Queue/QueueTestSupport.h"
#include "tests/SFTPAdapter/ChildProcess.h"
#include "tests/SFTPAdapter/SSHTestAccount.h"
#include "tests/SFTPAdapter/SftpTestServer.h"

#include <sys/stat.h>

namespace corvane {
namespace {

using test::await;
using test::awaitedValue;
using test::sqlite;

constexpr int patienceMs = 60'000;

const std::string permissionWords = "permission was denied. Check that this account may read or change it.";

class AppQueueRestartTest : public test::SftpServerTest {
protected:
    void SetUp() override
    {
        SftpServerTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        std::filesystem::create_directories(home.home() / "from");
        profile = test::serverProfile(
            "Test server", Endpoint{server.host, server.port, TransferProtocol::sftp}, server.user);
        profile->authMethod = AuthMethod::privateKey;
        profile->privateKeyPath = server.key;
        // A folder the test account may not write in: uploads into it fail for good.
        locked = folder->path() + "/locked";
        session->makeDirectory(locked, {});
        session->setPermissions(0555, locked, {});
    }
    void TearDown() override
    {
        if (session && !locked.empty())
            session->setPermissions(0755, locked, {});
        SftpServerTest::TearDown();
    }

    AppModel &app()
    {
        if (!model) {
            model = std::make_unique<AppModel>();
            bot = std::make_unique<test::AnsweringBot>(model->interactions());
            bot->rule = test::acceptAndType(""); // a conflict question is cancelled
        }
        return *model;
    }
    void quit()
    {
        bot.reset();
        model.reset();
    }
    std::string localFile(const std::string &name)
    {
        const std::filesystem::path path = home.home() / "from" / name;
        test::writeFile(path, "contents of " + name);
        return path.string();
    }
    // The right side shows `location` on the server.
    PaneModel &serverPane(const std::string &location)
    {
        PaneModel &pane = app().sides().right().currentTab();
        const auto service = test::awaited(app().connections().service(*profile));
        EXPECT_NE(service, nullptr);
        await(pane.attachService(service, location, *profile));
        return pane;
    }
    void upload(const std::string &source, PaneModel &pane, ConflictPolicy policy)
    {
        await(app().transfers().queueTransfer({source}, nullptr, pane, std::nullopt, TransferOperation::copy,
                                              policy));
    }
    std::optional<QueueRow> rowOf(const std::string &source) const
    {
        for (const QueueRow &row : model->queue().rows())
            if (row.sourcePath == source)
                return row;
        return std::nullopt;
    }
    bool rowIn(const std::string &source, TransferState state)
    {
        return QTest::qWaitFor([&] { return rowOf(source) && rowOf(source)->state == state; }, patienceMs);
    }
    // A paused upload, and one to a server that has since been deleted, as the store keeps them.
    void storePausedAndOrphanedJobs()
    {
        test::savedUpload(home.database(), profile->endpoint, localFile("paused.txt"),
                          folder->path() + "/paused.txt");
        test::savedUpload(home.database(), Endpoint{server.host, 1, TransferProtocol::sftp},
                          localFile("orphan.txt"), "/nowhere/orphan.txt");
    }

    test::AppHome home;
    test::TestApplication application;
    std::optional<ConnectionProfile> profile;
    std::string locked;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<test::AnsweringBot> bot;
};

TEST_F(AppQueueRestartTest, AQuitKeepsFailedAndNeedsAttentionRowsWithTheirReasonsAndRetryRunsThem)
{
    ASSERT_TRUE(awaitedValue(app().profiles().save(*profile, std::nullopt)));
    const std::string failing = localFile("failing.txt");
    const std::string asked = localFile("asked.txt");
    folder->makeFile("asked.txt", "already there");
    upload(failing, serverPane(locked), ConflictPolicy::replace);
    ASSERT_TRUE(rowIn(failing, TransferState::failed));
    upload(asked, serverPane(folder->path()), ConflictPolicy::ask);
    ASSERT_TRUE(rowIn(asked, TransferState::needsAttention));
    const std::optional<std::string> askedReason = rowOf(asked)->detail;
    EXPECT_EQ(rowOf(failing)->detail.value_or("").rfind(permissionWords, 0), 0u) << *rowOf(failing)->detail;
    quit();
    storePausedAndOrphanedJobs();

    await(app().start());
    EXPECT_EQ(
        app().queue().notice(),
        "1 paused job waits for you to continue it; 1 failed job needs your attention; 1 job waits for "
        "your decision. 1 unfinished job belongs to a server that is no longer saved and was left alone.");
    ASSERT_EQ(app().queue().rows().size(), 3u);
    EXPECT_EQ(rowOf(failing)->state, TransferState::failed);
    EXPECT_EQ(rowOf(failing)->detail.value_or("").rfind(permissionWords, 0), 0u);
    EXPECT_EQ(rowOf(asked)->state, TransferState::needsAttention);
    EXPECT_EQ(rowOf(asked)->detail, askedReason);
    EXPECT_EQ(rowOf((home.home() / "from" / "paused.txt").string())->state, TransferState::paused);
    EXPECT_EQ(app().queue().attentionCount(), 2);

    // Retry failed runs both again: the folder now takes the file; the question is asked again.
    session->setPermissions(0755, locked, {});
    bot->rule = [](const InteractionRequest &request) -> InteractionAnswer {
        if (std::holds_alternative<interaction::ResolveConflict>(request))
            return answer::Conflict{ConflictPolicy::replace, false};
        return test::acceptAndType("")(request);
    };
    app().queue().retryFailed();
    EXPECT_TRUE(rowIn(failing, TransferState::completed));
    EXPECT_TRUE(rowIn(asked, TransferState::completed));
    EXPECT_EQ(app().queue().attentionCount(), 0);
    const QString left =
        "1 paused job waits for you to continue it. 1 unfinished job belongs to a server that is "
        "no longer saved and was left alone.";
    EXPECT_TRUE(QTest::qWaitFor([&] { return app().queue().notice() == left; }, patienceMs))
        << app().queue().notice().value_or("(none)").toStdString();
}

TEST_F(AppQueueRestartTest, AKilledRunRestoresItsFailedJobsAsFailedBesideThePausedOne)
{
    ASSERT_TRUE(awaitedValue(app().profiles().save(*profile, std::nullopt)));
    quit();
    storePausedAndOrphanedJobs();
    const std::string first = localFile("first.txt");
    const std::string second = localFile("second.txt");
    {
        const test::ChildProcess child(
            {CORVANE_APP_TRANSFER_CHILD, profile->id().toString(), first, locked, second});
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return sqlite(home.database(),
                              "select count(*) from items where state = 'failed' and detail is not null;") ==
                       "2\n";
            },
            patienceMs))
            << "the child's uploads never failed";
    } // kill -9 as the child goes

    await(app().start());
    EXPECT_EQ(
        app().queue().notice(),
        "1 paused job waits for you to continue it; 2 failed jobs need your attention. 1 unfinished job "
        "belongs to a server that is no longer saved and was left alone.");
    for (const std::string &source : {first, second}) {
        ASSERT_TRUE(rowOf(source)) << source;
        EXPECT_EQ(rowOf(source)->state, TransferState::failed);
        EXPECT_EQ(rowOf(source)->detail.value_or("").rfind(permissionWords, 0), 0u);
    }
    EXPECT_EQ(rowOf((home.home() / "from" / "paused.txt").string())->state, TransferState::paused);
    EXPECT_EQ(app().queue().attentionCount(), 2);
}

// The restore's banner, as the window shows it, follows the jobs it counted: a retried job that completes
// drops out, and once the paused one has run too the banner goes.
TEST_F(AppQueueRestartTest, TheRestoreNoticeFollowsItsJobsAndGoesWhenNoneWaits)
{
    ASSERT_TRUE(awaitedValue(app().profiles().save(*profile, std::nullopt)));
    const std::string failing = localFile("failing.txt");
    upload(failing, serverPane(locked), ConflictPolicy::replace);
    ASSERT_TRUE(rowIn(failing, TransferState::failed));
    quit();
    const std::string paused = localFile("paused.txt");
    test::savedUpload(home.database(), profile->endpoint, paused, folder->path() + "/paused.txt");

    await(app().start());
    const MainWindow window(mainWindowModels(app()));
    const Banner *banner = window.content()->banners()->banner(BannerColumn::Place::queueNotice);
    EXPECT_EQ(banner->text(),
              "1 paused job waits for you to continue it; 1 failed job needs your attention.");
    EXPECT_FALSE(banner->isHidden());

    session->setPermissions(0755, locked, {});
    app().queue().retryFailed();
    ASSERT_TRUE(rowIn(failing, TransferState::completed));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return app().queue().notice() == "1 paused job waits for you to continue it."; }, patienceMs))
        << app().queue().notice().value_or("(none)").toStdString();
    EXPECT_EQ(banner->text(), "1 paused job waits for you to continue it.");

    app().queue().resumeAll();
    ASSERT_TRUE(rowIn(paused, TransferState::completed));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !app().queue().notice(); }, patienceMs))
        << app().queue().notice()->toStdString();
    EXPECT_TRUE(banner->isHidden());
}

} // namespace
} // namespace corvane
