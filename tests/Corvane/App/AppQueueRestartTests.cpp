// The queue after a restart, through the application model against the test sshd as a saved server: the
// application quits, or a child running it is killed (kill -9), with failed, needs-attention and paused jobs
// on that server and a job on a server that was deleted since. After the start the rows keep their states and
// reasons, the attention count counts them, "Retry failed" runs them again and the notice counts what it
// restored, each job once by what it waits for, and what it left alone; it follows the jobs and goes once
// none waits. What the queue panel shows of a failed row is read as a person meets it (its lines, its
// accessible text, its tooltip and the details Enter opens), before and after the restart: an upload into a
// server folder the account may not write, and a copy onto a full small disk of this computer (a tmpfs, where
// this machine lets the test mount one). Each test runs the application in a private home with its own
// database.

#include "Corvane/App/AppModel.h"
#include "Corvane/App/WindowModels.h"
#include "Corvane/Connections/ConnectionModel.h"
#include "Corvane/MainWindow/Banner.h"
#include "Corvane/MainWindow/BannerColumn.h"
#include "Corvane/MainWindow/ContentView.h"
#include "Corvane/MainWindow/MainWindow.h"
#include "Corvane/MainWindow/MainWindowModels.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Pane/PaneTabsModel.h"
#include "Corvane/Profiles/ProfilesModel.h"
#include "Corvane/Queue/QueueModel.h"
#include "Corvane/Queue/QueueRowDetails.h"
#include "Corvane/Queue/QueueSections.h"
#include "Corvane/Queue/QueueView.h"
#include "Corvane/Queue/TransfersController.h"
#include "TransferCore/Profiles/ConnectionProfile.h"
#include "TransferCore/SideKey.h"
#include "tests/Corvane/App/AppTestSupport.h"
#include "tests/Corvane/Connections/ConnectionTestSupport.h"
#include "tests/Corvane/FutureWaits.h"
#include "tests/Corvane/Queue/QueueTestSupport.h"
#include "tests/SFTPAdapter/ChildProcess.h"
#include "tests/SFTPAdapter/SSHTestAccount.h"
#include "tests/SFTPAdapter/SftpTestServer.h"
#include "tests/support/TempFolder.h"

#include <QHelpEvent>
#include <QListView>
#include <QToolTip>

#include <sys/mount.h>
#include <sys/stat.h>

#include <fstream>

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
        await(pane.navigation().attachService(service, location, *profile));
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

    // A child runs the application, uploads `first` and `second` into the locked folder and is killed
    // (kill -9) once both have failed.
    void killedAfterFailing(const std::string &first, const std::string &second)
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
    // The row of `source` as the queue panel `view` shows it: its lines, its accessible text, the tooltip a
    // pause over it shows, and the details Enter on it opens. Empty texts when the panel has no such row.
    struct RowOnScreen {
        QString lines;
        QString accessible;
        QString toolTip;
        QString details;
    };
    static RowOnScreen onScreen(QueueView &view, const std::string &source)
    {
        const QueueSections &sections = view.sections();
        QModelIndex index;
        for (int row = 0; row < sections.rowCount() && !index.isValid(); ++row)
            if (sections.index(row).data(QueueModel::sourcePathRole).toString().toStdString() == source)
                index = sections.index(row);
        if (!index.isValid())
            return {};
        RowOnScreen shown{index.data(QueueSections::shownTextRole).toString(),
                          index.data(Qt::AccessibleTextRole).toString(),
                          {},
                          {}};
        QListView &list = *view.list();
        list.scrollTo(index);
        const QPoint over = list.visualRect(index).center();
        QHelpEvent pause(QEvent::ToolTip, over, list.viewport()->mapToGlobal(over));
        QCoreApplication::sendEvent(list.viewport(), &pause);
        shown.toolTip = QToolTip::text();
        QToolTip::hideText();
        list.setCurrentIndex(index);
        list.setFocus();
        QTest::keyClick(&list, Qt::Key_Return);
        if (QWidget *popover = view.explanationPopover()) {
            if (const auto *details = popover->findChild<QueueRowDetails *>())
                shown.details = details->text();
            popover->close();
        }
        return shown;
    }
    // A panel over the application's queue, as the main window makes it.
    std::unique_ptr<QueueView> queuePanel()
    {
        auto view = std::make_unique<QueueView>(
            app().queue(), [] {},
            [this](const std::string &key) {
                return key == sideKey(profile->id()) ? QString::fromStdString(profile->name)
                                                     : QueueView::thisComputerOnly(key);
            });
        view->resize(1100, 400);
        view->show();
        return view;
    }
    // Checks what the panel shows of the failed upload of `source` into the locked folder.
    void expectLockedFolderRowShown(QueueView &view, const std::string &source, bool restarted)
    {
        const RowOnScreen shown = onScreen(view, source);
        const QString name = QString::fromStdString(std::filesystem::path(source).filename().string());
        const QString reason = QString::fromStdString(permissionWords) +
                               QStringLiteral(" (a missing permission is not retried automatically)");
        EXPECT_EQ(shown.lines, name + QStringLiteral("\n→ ") + QString::fromStdString(locked) +
                                   QStringLiteral("\n") + reason);
        EXPECT_EQ(shown.accessible, name + QStringLiteral(", failed, ") + reason);
        EXPECT_EQ(shown.toolTip, reason);
        const QString attempts = restarted
                                     ? QStringLiteral("Attempts: A missing permission is not retried "
                                                      "automatically")
                                     : QStringLiteral("Attempts: 1 attempt; a missing permission is not "
                                                      "retried automatically");
        EXPECT_EQ(shown.details,
                  QStringList(
                      {name + QStringLiteral(" failed"), QStringLiteral("File: ") + name,
                       QStringLiteral("From: %1 on this computer").arg(QString::fromStdString(source)),
                       QStringLiteral("To: %1/%2 on Test server").arg(QString::fromStdString(locked), name),
                       QStringLiteral("Cause: Permission was denied."),
                       QStringLiteral("Next step: Check that this account may read or change it."), attempts})
                      .join(QLatin1Char('\n')));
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
    app().queue().transferQueues().retryFailed();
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
    ASSERT_NO_FATAL_FAILURE(killedAfterFailing(first, second));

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
    app().queue().transferQueues().retryFailed();
    ASSERT_TRUE(rowIn(failing, TransferState::completed));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return app().queue().notice() == "1 paused job waits for you to continue it."; }, patienceMs))
        << app().queue().notice().value_or("(none)").toStdString();
    EXPECT_EQ(banner->text(), "1 paused job waits for you to continue it.");

    app().queue().transferQueues().resumeAll();
    ASSERT_TRUE(rowIn(paused, TransferState::completed));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !app().queue().notice(); }, patienceMs))
        << app().queue().notice()->toStdString();
    EXPECT_TRUE(banner->isHidden());
}

} // namespace
} // namespace corvane

namespace corvane {
namespace {

// A small disk of this computer's own (a 1 MB tmpfs), mounted for the test where this machine allows it.
class SmallDisk {
public:
    SmallDisk() { mounted_ = ::mount("corvane-test", folder_.path().c_str(), "tmpfs", 0, "size=1m") == 0; }
    ~SmallDisk()
    {
        if (mounted_)
            ::umount2(folder_.path().c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;
    bool mounted() const { return mounted_; }
    std::string path() const { return folder_.path().string(); }

private:
    test::TempFolder folder_;
    bool mounted_ = false;
};

TEST_F(AppQueueRestartTest, AFailedRowShowsWhyOnTheRowInItsTooltipAndOnEnterBeforeAndAfterAQuit)
{
    const SmallDisk disk;
    if (!disk.mounted())
        GTEST_SKIP() << "this machine does not let the test mount a small tmpfs (it needs root)";
    ASSERT_TRUE(awaitedValue(app().profiles().save(*profile, std::nullopt)));
    // First the upload, so that the copy on this computer is restored after it, into the first queue.
    const std::string refused = localFile("refused.txt");
    upload(refused, serverPane(locked), ConflictPolicy::replace);
    ASSERT_TRUE(rowIn(refused, TransferState::failed));
    const std::string big = (home.home() / "from" / "big.bin").string();
    std::ofstream(big, std::ios::binary) << std::string(3 * 1024 * 1024, 'x');
    await(app().transfers().queueTransfer({big}, nullptr, app().sides().left().currentTab(), disk.path(),
                                          TransferOperation::copy, ConflictPolicy::replace));
    ASSERT_TRUE(rowIn(big, TransferState::failed));
    const std::string fullWords =
        "there is not enough free space (or the quota is used up). Make room, then try again.";
    const auto expectFullDiskRowShown = [&](QueueView &view) {
        const RowOnScreen shown = onScreen(view, big);
        const QString reason = QString::fromStdString(rowOf(big)->detail.value_or(""));
        EXPECT_TRUE(reason.contains(QString::fromStdString(fullWords))) << reason.toStdString();
        EXPECT_EQ(shown.lines,
                  QStringLiteral("big.bin\n→ %1\n%2").arg(QString::fromStdString(disk.path()), reason));
        EXPECT_EQ(shown.toolTip, reason);
        EXPECT_TRUE(shown.details.contains(
            QStringLiteral("To: %1/big.bin on this computer").arg(QString::fromStdString(disk.path()))))
            << shown.details.toStdString();
        EXPECT_TRUE(shown.details.contains(QStringLiteral("\nNext step: Make room, then try again.\n")))
            << shown.details.toStdString();
    };
    {
        const std::unique_ptr<QueueView> view = queuePanel();
        expectLockedFolderRowShown(*view, refused, false);
        expectFullDiskRowShown(*view);
    }
    quit();

    // After the start, at once: the rows have their names, routes and reasons without waiting for a read.
    await(app().start());
    const std::unique_ptr<QueueView> view = queuePanel();
    for (int row = 0; row < view->sections().rowCount(); ++row) {
        const QModelIndex index = view->sections().index(row);
        if (!index.data(QueueSections::isHeaderRole).toBool()) {
            EXPECT_FALSE(index.data(QueueSections::shownTextRole).toString().startsWith(QStringLiteral("\n")))
                << "a row shown without its name";
        }
    }
    expectLockedFolderRowShown(*view, refused, true);
    expectFullDiskRowShown(*view);
}

TEST_F(AppQueueRestartTest, AfterAKillTheFailedRowsShowWhyOnTheRowInTheirTooltipsAndOnEnter)
{
    ASSERT_TRUE(awaitedValue(app().profiles().save(*profile, std::nullopt)));
    quit();
    const std::string first = localFile("first.txt");
    const std::string second = localFile("second.txt");
    ASSERT_NO_FATAL_FAILURE(killedAfterFailing(first, second));
    // A paused copy on this computer, stored after them: the start restores it after them (the store gives
    // its jobs oldest first), into the first queue, so that its row goes in before the server's rows.
    test::savedCopy(home.database(), std::nullopt, localFile("later.txt"), "/nowhere/later.txt");

    await(app().start());
    const std::unique_ptr<QueueView> view = queuePanel();
    for (const std::string &source : {first, second})
        expectLockedFolderRowShown(*view, source, true);
}

} // namespace
} // namespace corvane
