/*
 * Brings the application's main window into a few typical states and saves a picture of each. A
 * test fails if a state is not reached or a picture is not saved; the look itself is not compared.
 * Files and settings are laid out before CorvaneApp is built.
 */
#include "AppTestSupport.h"
#include "Corvane/AppModel.h"
#include "Corvane/CorvaneApp.h"
#include "Corvane/IconTheme.h"
#include "Corvane/MainWindow.h"
#include "Corvane/TabbedPaneView.h"
#include "QtTestApplication.h"
#include "tests/support/Screenshot.h"

#include <gtest/gtest.h>

#include <QTest>

namespace corvane {
namespace {

class AppScreenshots : public ::testing::Test {
protected:
    test::AppHome home;
    test::TestApplication application;

    // Runs once the application member exists and before a test makes its window.
    void SetUp() override { IconTheme::install(); }

    void shoot(MainWindow &window, const QString &name, int settleMilliseconds = 200)
    {
        QTest::qWait(settleMilliseconds);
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
    // Either outcome will do, a listing or a failure, as long as the pane is no longer loading.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return app.model().left().currentTab().content().kind != PaneContent::Kind::loading; }));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return app.model().right().currentTab().content().kind != PaneContent::Kind::loading; }));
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
        // This folder does not exist and the left side's first one is empty, which gives the
        // failed and the empty pane awaited below.
        settings.set(AppModel::rightTabsKey, UserDefaults::Value::array({"/no/such/folder"}));
    }
    CorvaneApp app(CorvaneApp::Tray::missing);
    MainWindow &window = app.mainWindow();
    window.resize(MainWindow::minimumWindowSize);
    window.show();
    // No settling time and no wait for the panes, to catch them while they load.
    shoot(window, QStringLiteral("app-loading-narrow"), 0);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return app.model().right().currentTab().content().kind == PaneContent::Kind::failed; }));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return app.model().left().currentTab().content().kind == PaneContent::Kind::empty; }));
    shoot(window, QStringLiteral("app-startup-banner-narrow"));
    app.model().setMessage(AppModel::Message::notice, QStringLiteral("The folder “Reports” was not found."));
    shoot(window, QStringLiteral("app-notice-and-banner"));
}

} // namespace
} // namespace corvane
