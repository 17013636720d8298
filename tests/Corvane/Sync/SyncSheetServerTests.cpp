// The synchronisation sheet in the application, between a folder of this computer and one on the test sshd
// (a saved server signed in with the test key): the synchronise command opens the sheet in the main window's
// sheet host, "Scan" and "Synchronise" are pressed, the application queues the run, and once the queue has
// settled the two trees hold the same files (sha256sum of every file). Each test runs the application in a
// private home with its own database.

#include "Corvane/App/AppModel.h"
#include "Corvane/App/WindowModels.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Shared/AppMessages.h"
#include "Corvane/Shared/WindowRequests.h"
#include "Corvane/Sync/SyncController.h"

#include "Corvane/Connections/ConnectionModel.h"
#include "Corvane/Interaction/InteractionCenter.h"
#include "Corvane/MainWindow/MainWindowSheets.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Pane/PaneTabsModel.h"
#include "Corvane/Profiles/ProfilesModel.h"
#include "Corvane/Queue/QueueModel.h"
#include "Corvane/Sync/SyncSheet.h"
#include "TransferCore/Profiles/ConnectionProfile.h"
#include "TransferCore/Sync/TwoWaySyncWork.h"
#include "tests/Corvane/App/AppTestSupport.h"
#include "tests/Corvane/Connections/ConnectionTestSupport.h"
#include "tests/Corvane/FutureWaits.h"
#include "tests/Corvane/Queue/QueueTestSupport.h"
#include "tests/Corvane/Sync/SyncTestSupport.h"
#include "tests/SFTPAdapter/SftpTestServer.h"

#include <QCheckBox>
#include <QPushButton>

#include <gtest/gtest.h>

namespace corvane::test {
namespace {

class SyncSheetServerTest : public SftpServerTest {
protected:
    void SetUp() override
    {
        SftpServerTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        local = home.home() / "local";
        fs::create_directories(local);
        serverRoot = folder->makeFolder("mirror");
        profile = serverProfile("Test server", Endpoint{server.host, server.port, TransferProtocol::sftp},
                                server.user);
        profile->authMethod = AuthMethod::privateKey;
        profile->privateKeyPath = server.key;
        profile->remotePath = folder->path();
        app = std::make_unique<AppModel>();
        bot = std::make_unique<AnsweringBot>(app->interactions());
        bot->rule = acceptAndType("");
        ASSERT_TRUE(awaitedValue(app->profiles().save(*profile, std::nullopt)));
        await(app->sides().left().currentTab().navigation().navigate(local.string()));
        const auto service = awaited(app->connections().service(*profile));
        ASSERT_NE(service, nullptr);
        await(app->sides().right().currentTab().navigation().attachService(service, serverRoot, *profile));
        sheets = std::make_unique<MainWindowSheets>(sheetsModels(*app), window);
    }
    void TearDown() override
    {
        sheets.reset();
        bot.reset();
        app.reset();
    }

    // A file of the server's account, written as writeAged does.
    void writeOnServer(const std::string &relativePath, const std::string &content,
                       std::chrono::seconds age = {})
    {
        writeOwned(*folder, serverRoot, relativePath, content, age);
    }

    // Opens the sheet through the command, sets it up, scans, decides and synchronises; true once the sheet
    // has closed, the run's notice is up and every queued row has finished.
    bool synchronisedThroughTheSheet(const std::function<void(SyncSheet &)> &setUp,
                                     const std::function<void(SyncSheet &)> &decide = {})
    {
        app->sync().synchronise();
        auto *sheet = qobject_cast<SyncSheet *>(sheets->sheet());
        if (!sheet)
            return false;
        setUp(*sheet);
        sheet->scanButton()->click();
        if (!QTest::qWaitFor([&] { return sheet->model().found().scanned && !sheet->model().isWorking(); },
                             syncPatienceMs))
            return false;
        if (decide)
            decide(*sheet);
        if (!sheet->synchroniseButton()->isEnabled())
            return false;
        sheet->synchroniseButton()->click();
        // The run's notice is posted once every leg has been queued; the sheet closes before that.
        return QTest::qWaitFor(
                   [&] { return app->requests().sync() == nullptr && app->messages().notice().has_value(); },
                   syncPatienceMs) &&
               queueSettled(app->queue(), syncPatienceMs);
    }

    AppHome home;
    TestApplication application;
    QWidget window;
    fs::path local;
    std::string serverRoot;
    std::optional<ConnectionProfile> profile;
    std::unique_ptr<AppModel> app;
    std::unique_ptr<AnsweringBot> bot;
    std::unique_ptr<MainWindowSheets> sheets;
};

TEST_F(SyncSheetServerTest, OneWayRunMakesTheServerFolderMatchThisOne)
{
    writeAged(local / "new.txt", "new here");
    writeAged(local / "changed.txt", "the newer and longer text");
    writeAged(local / "docs" / "guide.md", "# Guide");
    writeOnServer("changed.txt", "older");
    writeOnServer("stale.log", "only on the server");
    writeOnServer("same.txt", "same");
    writeAged(local / "same.txt", "same");

    ASSERT_TRUE(synchronisedThroughTheSheet([](SyncSheet &sheet) { sheet.removesExtrasBox()->click(); }));
    EXPECT_EQ(digests(serverRoot), digests(local));
    EXPECT_FALSE(fs::exists(fs::path(serverRoot) / "stale.log"));
    ASSERT_TRUE(app->messages().notice());
    EXPECT_EQ(*app->messages().notice(),
              "1 file queued for removal and 3 for transfer. The queue shows what happens to "
              "each.");
}

TEST_F(SyncSheetServerTest, TwoWayRunLeavesBothSidesAlikeAndTheNextScanFindsThemUnchanged)
{
    writeAged(local / "mine.txt", "made here");
    writeAged(local / "both.txt", "edited here, longer");
    writeOnServer("theirs" + std::string("/deep.txt"), "made there");
    writeOnServer("both.txt", "there");

    ASSERT_TRUE(synchronisedThroughTheSheet(
        [](SyncSheet &sheet) { sheet.bothWaysButton()->click(); },
        // The file on both sides differs with nothing known of before: keep this computer's copy.
        [](SyncSheet &sheet) { sheet.model().setResolution("both.txt", TwoWaySync::Resolution::keepLeft); }));
    EXPECT_EQ(digests(serverRoot), digests(local));
    EXPECT_EQ(textOf(fs::path(serverRoot) / "both.txt"), "edited here, longer");
    EXPECT_EQ(textOf(local / "theirs" / "deep.txt"), "made there");

    // The baseline is recorded after the jobs settled: a new sheet plans nothing to do.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            app->sync().synchronise();
            auto *sheet = qobject_cast<SyncSheet *>(sheets->sheet());
            sheet->bothWaysButton()->click();
            sheet->scanButton()->click();
            const bool scanned =
                QTest::qWaitFor([&] { return sheet->model().found().scanned && !sheet->model().isWorking(); },
                                syncPatienceMs);
            const bool alike =
                scanned && std::ranges::all_of(sheet->model().found().bothWaysPlan, [](const auto &entry) {
                    return entry.action.kind == TwoWaySync::Action::Kind::unchanged;
                });
            sheet->reject();
            return alike;
        },
        syncPatienceMs));
}

} // namespace
} // namespace corvane::test
