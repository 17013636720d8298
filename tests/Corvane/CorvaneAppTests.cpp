/*
 * Runs the whole application object inside a test Qt application and checks what ties its parts
 * together: closing and quitting, the tray menu, banners and the alert, the settings window,
 * terminal windows and shutdown during a connect. Tests build a `CorvaneApp`, show its main
 * window, which starts the model, then act through widgets or the model and look at the other
 * side. Where quitting matters, actions are queued on timers before the event loop is entered, and
 * the loop's exit code tells a real quit from the fallback timeout.
 */
#include "Corvane/App/AppDatabase.h"
#include "Corvane/App/AppModel.h"
#include "Corvane/Connections/ConnectionModel.h"
#include "Corvane/CorvaneApp.h"
#include "Corvane/Interaction/InteractionCenter.h"
#include "Corvane/MainWindow/BannerColumn.h"
#include "Corvane/MainWindow/ContentView.h"
#include "Corvane/MainWindow/MainWindow.h"
#include "Corvane/Settings/SettingsView.h"
#include "Corvane/Shared/AppMessages.h"
#include "Corvane/Terminal/TerminalController.h"
#include "Corvane/Terminal/TerminalModel.h"
#include "Corvane/Terminal/TerminalWindows.h"
#include "TransferCore/Profiles/ConnectionProfile.h"
#include "tests/Corvane/App/AppTestSupport.h"
#include "tests/Corvane/Connections/ConnectionTestSupport.h"
#include "tests/Corvane/Menus/MenuBarDump.h"
#include "tests/Corvane/QtTestApplication.h"
#include "tests/SFTPAdapter/SftpTestServer.h"

#include <gtest/gtest.h>

#include <QMenu>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

namespace corvane {
namespace {

// Members are built in order and destroyed in reverse, so the home exists before the Qt
// application and outlives it. Each test's `CorvaneApp` is a local and is gone before both.
class CorvaneAppTest : public ::testing::Test {
protected:
    test::AppHome home;
    test::TestApplication application;
};

// Closes the main window from the event loop and reports whether the loop ended on its own (quit) rather
// than by the timeout (kept running).
bool closingQuits(CorvaneApp &app)
{
    // The close is queued because it has to happen inside `exec()`; a quit requested before the
    // loop runs would not end it.
    QTimer::singleShot(0, &app.mainWindow(), [&] { app.mainWindow().close(); });
    // Exit code 2 marks the timeout, since an ordinary quit returns 0. Without this timer a
    // process that stays alive would hang the test.
    QTimer::singleShot(1500, qApp, [] { QCoreApplication::exit(2); });
    return QApplication::exec() == 0;
}

TEST_F(CorvaneAppTest, ClosingTheWindowQuitsWithoutATray)
{
    CorvaneApp app(CorvaneApp::Tray::missing);
    app.mainWindow().show();
    EXPECT_EQ(app.trayIcon(), nullptr);
    EXPECT_TRUE(closingQuits(app));
}

TEST_F(CorvaneAppTest, ClosingTheWindowKeepsTheProcessWithATrayIcon)
{
    CorvaneApp app(CorvaneApp::Tray::available);
    app.mainWindow().show();
    // False means that the loop was still running after 1.5 seconds and had to be ended by the
    // timeout with code 2.
    EXPECT_FALSE(closingQuits(app));
    EXPECT_FALSE(app.mainWindow().isVisible());
    ASSERT_NE(app.trayIcon(), nullptr);
    const auto actions = app.trayIcon()->contextMenu()->actions();
    // The menu is addressed by index below, so a different number of rows has to stop the test
    // here.
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("Show Corvane"));
    EXPECT_EQ(actions[1]->text(), QStringLiteral("Quit"));

    actions[0]->trigger();
    EXPECT_TRUE(app.mainWindow().isVisible());
    // Queued for the same reason as the close in `closingQuits`: Quit has to be triggered while
    // the loop is running to end it with 0.
    QTimer::singleShot(0, actions[1], &QAction::trigger);
    QTimer::singleShot(1500, qApp, [] { QCoreApplication::exit(2); });
    EXPECT_EQ(QApplication::exec(), 0);
}

TEST_F(CorvaneAppTest, TheFirstShowStartsTheModel)
{
    CorvaneApp app(CorvaneApp::Tray::missing);
    // Building the application leaves the model unstarted, so tests can still prepare things
    // between construction and the first show.
    EXPECT_FALSE(app.model().didStart());
    app.mainWindow().show();
    EXPECT_TRUE(app.model().didStart());
}

TEST_F(CorvaneAppTest, BannersAndTheAlertFollowTheMessages)
{
    // The database file is spoiled before the application exists, so that startup meets it and the
    // startup error checked below is set.
    test::writeFile(home.database(), "garbage");
    CorvaneApp app(CorvaneApp::Tray::missing);
    MainWindow &window = app.mainWindow();
    window.show();
    AppModel &model = app.model();
    Banner *startupBanner = window.content()->banners()->banner(BannerColumn::Place::startupError);
    Banner *noticeBanner = window.content()->banners()->banner(BannerColumn::Place::notice);
    EXPECT_TRUE(startupBanner->isVisible());
    EXPECT_EQ(startupBanner->text(), *model.messages().startupError());
    EXPECT_FALSE(noticeBanner->isVisible());

    // Dismissing works through the model: the click clears the message, and the banner hides
    // because the message is gone.
    startupBanner->dismissButton()->click();
    EXPECT_EQ(model.messages().startupError(), std::nullopt);
    EXPECT_FALSE(startupBanner->isVisible());

    model.messages().setMessage(AppMessage::notice, QStringLiteral("3 items were restored."));
    EXPECT_TRUE(noticeBanner->isVisible());
    EXPECT_EQ(noticeBanner->text(), QStringLiteral("3 items were restored."));

    model.messages().setMessage(AppMessage::operationFailure,
                                QStringLiteral("The folder could not be made."));
    // An operation failure is shown as an alert, not a banner. The pointer is checked first
    // because the lines below use it.
    ASSERT_NE(window.failureAlert(), nullptr);
    EXPECT_EQ(window.failureAlert()->text(), QStringLiteral("The operation did not run"));
    EXPECT_EQ(window.failureAlert()->informativeText(), QStringLiteral("The folder could not be made."));
    // Confirming the alert clears the failure alone; the notice set earlier has to survive it.
    window.failureAlert()->button(QMessageBox::Ok)->click();
    EXPECT_EQ(model.messages().operationFailure(), std::nullopt);
    EXPECT_EQ(model.messages().notice(), QStringLiteral("3 items were restored."));
}

} // namespace
} // namespace corvane

namespace corvane {
namespace {

// "Settings…" opens one settings window and raises it while it is open; once closed, the next one is made
// afresh and opens on its first tab.
TEST_F(CorvaneAppTest, SettingsOpenOnceAndAfreshOnTheirFirstTab)
{
    CorvaneApp app(CorvaneApp::Tray::missing);
    app.mainWindow().show();
    QAction *row = test::menuAction(*app.mainWindow().menuBar(), {"File", "Settings…"});
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->shortcut(), QKeySequence(Qt::ControlModifier | Qt::Key_Comma));
    const QList<QAction *> fileRows =
        test::menuAction(*app.mainWindow().menuBar(), {"File"})->menu()->actions();
    ASSERT_GE(fileRows.indexOf(row), 0);
    // Settings has to stand directly before Quit, so a separator between the two rows would fail
    // here too.
    EXPECT_EQ(test::shownTitle(*fileRows.at(fileRows.indexOf(row) + 1)), "Quit Corvane");

    row->trigger();
    // `QPointer` turns null when the window is destroyed, which is how the test later sees that
    // closing also deletes it.
    QPointer<SettingsView> first = app.settingsWindow();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->tabs()->currentIndex(), 0);
    // Leaving the first tab marks this window: a second trigger that made a new one would show tab
    // 0 instead of 3.
    first->tabs()->setCurrentIndex(3);

    row->trigger();
    EXPECT_EQ(app.settingsWindow(), first.data());
    EXPECT_EQ(first->tabs()->currentIndex(), 3);
    int windows = 0;
    // Counts visible settings windows among all top-level widgets, each adding 0 or 1, so a stray
    // second window is found even if `settingsWindow()` does not return it.
    for (QWidget *widget : QApplication::topLevelWidgets())
        windows += qobject_cast<SettingsView *>(widget) && widget->isVisible();
    EXPECT_EQ(windows, 1);

    first->close();
    // Deletion may come after `close()` returns, so the loop has to turn until the pointer is null
    // before the next window is asked for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.isNull(); }));
    row->trigger();
    ASSERT_NE(app.settingsWindow(), nullptr);
    EXPECT_EQ(app.settingsWindow()->tabs()->currentIndex(), 0);
    EXPECT_EQ(app.settingsWindow()->tabs()->tabText(0), "Transfers");
}

TEST_F(CorvaneAppTest, AnOpenedTerminalGetsItsWindowAtOnce)
{
    CorvaneApp app(CorvaneApp::Tray::missing);
    app.mainWindow().show();
    // A server that refuses: the window opens before the connect fails.
    const ConnectionProfile nowhere({.id = Uuid::random(),
                                     .name = "Nowhere",
                                     .endpoint = Endpoint{"127.0.0.1", 1, TransferProtocol::scp},
                                     .username = "someone",
                                     .remotePath = ""});
    TerminalController &terminals = app.model().terminals();
    terminals.open(nowhere);
    ASSERT_EQ(terminals.sessions().size(), 1U);
    // The session's identifier is also the key of its window.
    const Uuid id = terminals.sessions().begin()->first;
    EXPECT_EQ(terminals.toShow(), std::nullopt) << "the request was taken";
    ASSERT_NE(app.terminalWindows().window(id), nullptr);
    EXPECT_TRUE(app.terminalWindows().window(id)->isVisible());
    // The refused connect ends the session, which is waited for so that the test does not leave
    // with a connect under way.
    EXPECT_TRUE(QTest::qWaitFor([&] { return terminals.session(id)->status().isClosed(); }, 20000));
}

// A connect held at its host-key question when the application goes.
class CorvaneAppQuitTest : public test::SftpServerTest {
protected:
    test::AppHome home;
    test::TestApplication application;
};

TEST_F(CorvaneAppQuitTest, QuittingDuringAConnectCancelsItsQuestionAndLetsItEndFirst)
{
    auto app = std::make_unique<CorvaneApp>(CorvaneApp::Tray::missing);
    ConnectionProfile profile = test::serverProfile(
        "Test server", Endpoint{server.host, server.port, TransferProtocol::sftp}, server.user);
    // Signing in with a key needs no password, which leaves the host key as the question the
    // connect stops at.
    profile.authMethod = AuthMethod::privateKey;
    profile.privateKeyPath = server.key;
    auto connecting = app->model().connections().connect(profile, std::nullopt, false);
    // This reference points into the model and must not be used once the application is reset
    // below.
    const InteractionCenter &questions = app->model().interactions();
    ASSERT_TRUE(QTest::qWaitFor([&] { return questions.pending().has_value(); }, 30000))
        << "the unknown host key is asked about";

    // Destroying the application has to withdraw the open question and let the connect finish. The
    // future is held outside it, so its result can still be read afterwards.
    app.reset();
    // Checked with an assertion first because `result()` would block on a future that has not
    // finished.
    ASSERT_TRUE(connecting.isFinished()) << "the connect ended before the model went";
    EXPECT_EQ(connecting.result(), nullptr) << "a declined host key opens nothing";
}

} // namespace
} // namespace corvane
