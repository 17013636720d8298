/*
 * Starts the application in three prepared situations and saves pictures of what its window shows.
 * Each test first puts files or settings in place, then builds the app, shows its window and runs
 * the event loop until the state to be pictured is reached. Most pictures go through one fixture
 * helper, while the test with a sheet over the window captures the screen itself. The order
 * matters throughout: what the app should find at startup has to exist before it is constructed.
 */
#include "Corvane/App/AppDatabase.h"
#include "Corvane/App/AppModel.h"
#include "Corvane/CorvaneApp.h"
#include "Corvane/MainWindow/MainWindow.h"
#include "Corvane/Pane/PaneEntries.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Pane/PaneTabsModel.h"
#include "Corvane/Panes/TabbedPaneView.h"
#include "Corvane/Shared/AppMessages.h"
#include "Corvane/Updates/UpdaterModel.h"
#include "Corvane/WhatsNew/WhatsNewModel.h"
#include "Corvane/WhatsNew/WhatsNewSheet.h"
#include "Corvane/Widgets/IconTheme.h"
#include "Platform/UserDefaults.h"
#include "tests/Corvane/App/AppTestSupport.h"
#include "tests/Corvane/FutureWaits.h"
#include "tests/Corvane/QtTestApplication.h"
#include "tests/support/ScreenDrawn.h"
#include "tests/support/Screenshot.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QScreen>
#include <QTest>

namespace corvane {
namespace {

class AppScreenshots : public ::testing::Test {
protected:
    // Members are built in this order and destroyed in reverse, so the home exists before the Qt
    // application and outlives it.
    test::AppHome home;
    test::TestApplication application;

    void SetUp() override { IconTheme::install(); }

    // Without `settled`, the window with its background work still under way (one turn of the event loop).
    void shoot(MainWindow &window, const QString &name, bool settled = true)
    {
        if (settled)
            test::settleForPicture();
        else
            QCoreApplication::processEvents();
        // A picture that can't be saved marks the test as failed but lets it go on to its later
        // pictures.
        EXPECT_FALSE(test::saveScreenshot(window, name).isEmpty());
    }
};

TEST_F(AppScreenshots, StartedWithNothingSaved)
{
    for (const char *name : {"Documents", "Music", "Pictures"})
        std::filesystem::create_directories(home.home() / name);
    test::writeFile(home.home() / "notes.txt", "n");
    CorvaneApp app(CorvaneApp::Tray::missing);
    app.mainWindow().show();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return app.model().sides().left().currentTab().entries().content().kind != PaneContent::Kind::loading;
    }));
    // The sides are waited for separately, since one may finish while the other still loads. Any
    // state but loading ends the wait, a failed listing included.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return app.model().sides().right().currentTab().entries().content().kind !=
               PaneContent::Kind::loading;
    }));
    shoot(app.mainWindow(), QStringLiteral("app-started"));
}

TEST_F(AppScreenshots, LoadingWithTheStartupBannerInANarrowWindow)
{
    test::writeFile(home.database(), "garbage");
    std::filesystem::create_directories(home.home() / "empty");
    {
        UserDefaults settings;
        settings.set(AppModel::leftTabsKey,
                     UserDefaults::Value::array({(home.home() / "empty").string(), home.home().string()}));
        // The missing folder drives the right side to failed, while the left side's first tab, an
        // empty folder, ends as empty; the waits below rely on both.
        settings.set(AppModel::rightTabsKey, UserDefaults::Value::array({"/no/such/folder"}));
        // This version ran here before: no release notes stand in front of the window.
        settings.setText(WhatsNewModel::lastSeenVersionKey, UpdaterModel::currentVersion());
    }
    CorvaneApp app(CorvaneApp::Tray::missing);
    MainWindow &window = app.mainWindow();
    window.resize(MainWindow::minimumWindowSize);
    window.show();
    // Must come before the waits: they run the event loop, which would let the listings finish and
    // lose the loading state.
    shoot(window, QStringLiteral("app-loading-narrow"), false);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return app.model().sides().right().currentTab().entries().content().kind == PaneContent::Kind::failed;
    }));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return app.model().sides().left().currentTab().entries().content().kind == PaneContent::Kind::empty;
    }));
    shoot(window, QStringLiteral("app-startup-banner-narrow"));
    app.model().messages().setMessage(AppMessage::notice,
                                      QStringLiteral("The folder “Reports” was not found."));
    shoot(window, QStringLiteral("app-notice-and-banner"));
}

// The first start after an update: the notes of the new version stand over the window as it opens.
TEST_F(AppScreenshots, WhatsNewOverTheWindowAfterAnUpdate)
{
    {
        UserDefaults settings;
        settings.setText(WhatsNewModel::lastSeenVersionKey, "0.0.1");
    }
    CorvaneApp app(CorvaneApp::Tray::missing);
    MainWindow &window = app.mainWindow();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Looked up once, without waiting, so the sheet must already be a child of the window when the
    // window is exposed.
    auto *sheet = window.findChild<WhatsNewSheet *>();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    ASSERT_TRUE(test::screenDrawn());
    // Window id 0 grabs the whole screen, so the sheet, a window of its own, appears in front of
    // the main one.
    EXPECT_FALSE(
        test::savePicture(window.screen()->grabWindow(0), QStringLiteral("app-whatsnew-after-update"))
            .isEmpty());
}

} // namespace
} // namespace corvane
