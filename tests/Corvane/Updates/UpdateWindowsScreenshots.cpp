/*
 * Puts the updater's two windows on screen and saves a picture of each. A feed signed with a key
 * made for the run offers build 14 to a program at build 10, so the check ends with a found
 * update. That dialog is photographed and dismissed; then a relaunch is held while two transfers
 * are reported, which brings up the alert. The update is never installed, so the archive named in
 * the feed need not exist.
 */
#include "Corvane/Updates/UpdateWindows.h"
#include "Platform/UserDefaults.h"
#include "tests/Corvane/Updates/UpdateFeedFixture.h"
#include "tests/support/Screenshot.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <QTest>

namespace corvane {
namespace {

// The update dialog with a found update, and the alert before a relaunch while transfers run.
TEST(UpdateWindowsScreenshot, FoundUpdateAndRelaunchAlert)
{
    int argc = 1;
    char name[] = "UpdateWindowsScreenshots";
    char *argv[] = {name, nullptr};
    QApplication application(argc, argv);

    test::TempFolder folder;
    std::filesystem::create_directories(folder / "programs" / "Corvane");
    UserDefaults settings{UserDefaults::Options{QString::fromStdString((folder / "settings.json").string())}};
    // With automatic checks off, the check started further down is the one that opens the dialog.
    settings.setBool("updates.checksAutomatically", false);
    test::FeedSigner signer(folder.path());
    signer.publish(folder / "feed.json",
                   "[" + test::feedEntry("1.4", 14, "file:///u.tar.gz", 5, std::string(64, 'c')) + "]");
    settings.setText("updates.feedURL", test::fileURL(folder / "feed.json"));
    UpdateEngineSetup setup;
    setup.key = signer.publicKey();
    setup.currentBuild = 10;
    setup.programFolder = folder / "programs" / "Corvane";
    UpdaterModel model(settings, setup);

    QMainWindow window;
    window.resize(900, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    UpdateWindows windows(model, &window);

    model.engine().checkForUpdates();
    // The answer arrives while the event loop turns. The dialog pointer is part of the condition
    // because the next lines dereference it.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return model.engine().dialog().kind == UpdateDialogState::Kind::found && windows.dialog(); },
        10000));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(windows.dialog()));
    EXPECT_FALSE(test::saveScreenshot(*windows.dialog(), QStringLiteral("update-found")).isEmpty());
    model.engine().answer(UpdateChoice::dismiss);

    // With a count of zero, holdRelaunch() would return false and there would be no alert to
    // photograph.
    model.setActiveTransfers([] { return 2; });
    ASSERT_TRUE(model.holdRelaunch([] {}));
    ASSERT_TRUE(windows.relaunchAlert());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(windows.relaunchAlert()));
    EXPECT_FALSE(
        test::saveScreenshot(*windows.relaunchAlert(), QStringLiteral("update-relaunch-alert")).isEmpty());
}

} // namespace
} // namespace corvane
