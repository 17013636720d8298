/*
 * Takes pictures of the real main window in several arrangements: side by side, with banners,
 * stacked, with one side only and at its smallest size. Each test starts the whole application
 * over a private home with a few folders and files, waits until both sides have left the loading
 * state, sets up the state to show through the models, and then saves the picture. The checks
 * cover little more than window sizes and that each picture was saved, so how it looks is left to
 * whoever opens the images.
 */
#include "Corvane/App/AppModel.h"
#include "Corvane/CorvaneApp.h"
#include "Corvane/MainWindow/ContentView.h"
#include "Corvane/MainWindow/MainWindow.h"
#include "Corvane/Pane/PaneEntries.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Pane/PaneTabsModel.h"
#include "Corvane/Preferences/Preferences.h"
#include "Corvane/Queue/QueueModel.h"
#include "Corvane/Queue/QueueSummary.h"
#include "Corvane/Shared/AppMessages.h"
#include "Corvane/Shared/WindowRequests.h"
#include "Corvane/Widgets/IconTheme.h"
#include "tests/Corvane/App/AppTestSupport.h"
#include "tests/Corvane/FutureWaits.h"
#include "tests/Corvane/QtTestApplication.h"
#include "tests/support/Screenshot.h"

#include <gtest/gtest.h>

#include <QTest>

namespace corvane {
namespace {

class MainWindowScreenshots : public ::testing::Test {
protected:
    test::AppHome home;
    test::TestApplication application;

    void SetUp() override
    {
        // Installed before a test creates its application, so the icons are there when the widgets
        // are built.
        IconTheme::install();
        for (const char *name : {"Documents", "Downloads", "Music", "Pictures", "Projects"})
            std::filesystem::create_directories(home.home() / name);
        test::writeFile(home.home() / "notes.txt", "n");
        test::writeFile(home.home() / "Projects" / "plan.md", "# plan");
    }

    // Shows the window of `app` and waits until both sides are listed.
    static void showListed(CorvaneApp &app)
    {
        // The window is shown first, then each side is waited for in turn. Any state other than
        // loading ends the wait, a failed listing included. A timeout fails the test but returns
        // only from this helper, so the caller goes on.
        app.mainWindow().show();
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return app.model().sides().left().currentTab().entries().content().kind !=
                   PaneContent::Kind::loading;
        }));
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return app.model().sides().right().currentTab().entries().content().kind !=
                   PaneContent::Kind::loading;
        }));
    }

    void shoot(MainWindow &window, const QString &name)
    {
        // Pending layout and painting get time to finish before the picture. An empty path means
        // nothing was saved; the check is not fatal, so a test's later pictures are still taken.
        test::settleForPicture();
        EXPECT_FALSE(test::saveScreenshot(window, name).isEmpty());
    }
};

TEST_F(MainWindowScreenshots, SideBySideWithTheQueueStrip)
{
    CorvaneApp app(CorvaneApp::Tray::missing);
    showListed(app);
    EXPECT_EQ(app.mainWindow().size(), MainWindow::defaultSize);
    shoot(app.mainWindow(), QStringLiteral("mainwindow-side-by-side"));
    // The signal is emitted by hand, so the views show these counts although no transfer was added
    // to the queue.
    emit app.model().queue().countsChanged({9, 4, 2});
    // New rows open the queue panel; the strip comes back when it is hidden.
    app.mainWindow().content()->setShowsQueue(false);
    shoot(app.mainWindow(), QStringLiteral("mainwindow-queue-strip-attention"));
    // The strip alone, saved directly because the helper takes a whole window. It relies on the
    // helper call just before for a settled layout.
    EXPECT_FALSE(test::saveScreenshot(*app.mainWindow().content()->queueSummary(),
                                      QStringLiteral("queue-strip-attention"))
                     .isEmpty());
}

TEST_F(MainWindowScreenshots, WarningAndLongInformationBanners)
{
    CorvaneApp app(CorvaneApp::Tray::missing);
    showListed(app);
    AppModel &model = app.model();
    // The two texts use different message kinds, so the second does not replace the first and both
    // banners are in the picture.
    model.messages().setMessage(
        AppMessage::startupError,
        QStringLiteral("The saved data could not be opened, so this run keeps its servers and "
                       "queue in a temporary database."));
    model.messages().setMessage(
        AppMessage::notice,
        QStringLiteral(
            "3 transfers were restored from the last run. They wait in the queue until you continue "
            "them; files that were cut off midway keep their partial copies, and each one resumes "
            "where it stopped once the server is reachable again. Nothing was sent while Corvane "
            "was closed."));
    shoot(app.mainWindow(), QStringLiteral("mainwindow-banners"));
}

TEST_F(MainWindowScreenshots, StackedAndFillingTheWindow)
{
    CorvaneApp app(CorvaneApp::Tray::missing);
    // Set before the window is first shown, so it opens stacked.
    app.model().preferences().browsing().setPanesAreStacked(true);
    showListed(app);
    PaneModel &right = app.model().sides().right().currentTab();
    right.navigation().navigate((home.home() / "Projects").string());
    // Both conditions are needed: the home folder listed earlier may already count as entries, so
    // only the location tells that the new listing is the one shown.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return right.entries().content().kind == PaneContent::Kind::entries &&
               right.location().ends_with("Projects");
    }));
    shoot(app.mainWindow(), QStringLiteral("mainwindow-stacked"));
    // The focus goes to the right side first, so the side left filling the window is the one on
    // "Projects".
    app.model().sides().setFocusedPaneIsLeft(false);
    app.model().requests().setShowsOnlyFocusedPane(true);
    shoot(app.mainWindow(), QStringLiteral("mainwindow-focused-side-only"));
}

TEST_F(MainWindowScreenshots, NarrowestWindowWithBothBanners)
{
    CorvaneApp app(CorvaneApp::Tray::missing);
    MainWindow &window = app.mainWindow();
    window.resize(MainWindow::minimumWindowSize);
    showListed(app);
    // Checked after showing and listing, when the layout could have forced the window to grow
    // beyond the size asked for.
    EXPECT_EQ(window.size(), MainWindow::minimumWindowSize);
    app.model().messages().setMessage(
        AppMessage::startupError,
        QStringLiteral("The saved data could not be opened, so this run keeps its servers "
                       "and queue in a temporary database."));
    app.model().messages().setMessage(AppMessage::notice, QStringLiteral("Tab layout “Work” saved."));
    emit app.model().queue().countsChanged({1, 1, 0});
    shoot(window, QStringLiteral("mainwindow-narrow"));
}

} // namespace
} // namespace corvane
