// Synchronised browsing between a pane on this computer and a pane on the test sshd: the server pane's own
// service answers for the folders it would go to, and the steps down, up and to "/" are repeated there. And
// the refresh after an upload to the sshd, which lists the server's tabs of its folder and not a tab of this
// computer that shows the same path.

#include "Corvane/App/AppModel.h"
#include "Corvane/Pane/FolderRefresh.h"
#include "Corvane/Pane/PaneEntries.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Pane/PaneTabsModel.h"
#include "Corvane/Pane/SyncBrowsing.h"
#include "Corvane/Panes/PaneRefreshController.h"
#include "Corvane/Preferences/Preferences.h"
#include "Corvane/Queue/TransfersController.h"
#include "Corvane/Shared/AppMessages.h"
#include "TransferCore/PathText.h"
#include "TransferCore/Profiles/ConnectionProfile.h"
#include "tests/Corvane/App/AppTestSupport.h"
#include "tests/Corvane/Connections/ConnectionTestSupport.h"
#include "tests/Corvane/FutureWaits.h"
#include "tests/Corvane/QtTestApplication.h"
#include "tests/SFTPAdapter/SftpTestServer.h"
#include "tests/support/CountingDisk.h"
#include "tests/support/Files.h"

#include <gtest/gtest.h>

#include <QTest>

namespace corvane {
namespace {

class SyncBrowsingServerTest : public test::SftpServerTest {
protected:
    void SetUp() override
    {
        SftpServerTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        for (const char *name : {"src", "src/app", "src/app/model"})
            folder->makeFolder(name);
        // The local folders lie at least as deep as the server's, so that going to "/" here takes the server
        // pane to "/" too.
        std::filesystem::path local = home.root();
        while (PathText::components(local.string()).size() < PathText::components(*folder / "src").size())
            local /= "deeper";
        local /= "src";
        std::filesystem::create_directories(local / "app" / "model");
        std::filesystem::create_directories(local / "docs");
        localSource = local.string();

        model = std::make_unique<AppModel>();
        await(model->start());
        await(model->sides().left().currentTab().navigation().navigate(localSource));
        const ConnectionProfile profile = test::serverProfile(
            "Test server", Endpoint{server.host, server.port, TransferProtocol::sftp}, server.user);
        await(model->sides().right().currentTab().navigation().attachService(session, *folder / "src",
                                                                             profile));
        ASSERT_EQ(model->sides().right().currentTab().entries().content().kind, PaneContent::Kind::entries);
    }
    void TearDown() override { model.reset(); }

    static void await(const QFuture<void> &future)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }, 30000)) << "the action did not end";
    }
    // Moves the left pane to `location` and waits until the server pane has followed to `followed`.
    void step(const std::string &location, const std::string &followed)
    {
        await(model->sides().left().currentTab().navigation().navigate(location));
        const PaneModel &server = model->sides().right().currentTab();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return server.location() == followed && !model->paneRefresh().browsing().mirroredMove() &&
                       server.entries().content().kind != PaneContent::Kind::loading;
            },
            30000))
            << "the server pane is at " << server.location();
    }

    test::AppHome home;
    test::TestApplication application;
    std::unique_ptr<AppModel> model;
    std::string localSource;
};

TEST_F(SyncBrowsingServerTest, StepsDownUpAndToTheRootAreRepeatedOnTheServer)
{
    model->paneRefresh().setSynchronisedBrowsing(true);
    step(localSource + "/app/model", *folder / "src/app/model");
    EXPECT_EQ(model->sides().left().currentTab().location(), localSource + "/app/model")
        << "no echo came back";
    step(localSource, *folder / "src");

    await(model->sides().left().currentTab().navigation().navigate(localSource + "/docs"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->messages().notice().has_value(); }, 30000));
    EXPECT_EQ(model->messages().notice(), QString("The other pane stayed where it is: it has no docs."));
    EXPECT_EQ(model->sides().right().currentTab().location(), *folder / "src");

    step("/", "/");
    EXPECT_EQ(model->sides().left().currentTab().location(), "/");
}

class UploadRefreshServerTest : public test::SftpServerTest {
protected:
    static void await(const QFuture<void> &future)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }, 30000)) << "the action did not end";
    }

    test::AppHome home;
    test::TestApplication application;
    std::unique_ptr<AppModel> model;
};

TEST_F(UploadRefreshServerTest, ListsTheServersTabOfTheFolderAndNotThisComputersTabOfTheSamePath)
{
    if (IsSkipped() || HasFatalFailure())
        return;
    const std::filesystem::path in = home.root() / "in";
    std::filesystem::create_directories(in);
    test::writeFile(in / "a.txt", "uploaded");
    const std::string target = folder->path();
    model = std::make_unique<AppModel>();
    await(model->start());
    test::AnsweringBot bot(model->interactions());
    bot.rule = test::acceptAndType("");
    ConnectionProfile profile = test::serverProfile(
        "Test server", Endpoint{server.host, server.port, TransferProtocol::sftp}, server.user);
    profile.authMethod = AuthMethod::privateKey;
    profile.privateKeyPath = server.key;

    // The left side: the source, and a tab of this computer at the server folder's path text. The sshd runs
    // here, so the path is a folder of this computer too: its watcher is off, so only the refresh after
    // transfers could list it again.
    model->settings().setBool(PreferenceKeys::watchesFolders, false);
    PaneTabsModel &left = model->sides().left();
    await(left.currentTab().navigation().navigate(in.string()));
    await(left.newTab());
    PaneModel &samePath = left.tab(1);
    samePath.setLocation(target);
    await(samePath.navigation().reload(false));
    const auto samePathDisk = std::make_shared<test::CountingDisk>();
    samePath.setService(samePathDisk);
    left.setCurrentIndex(0);
    // The right side shows the server's folder.
    PaneModel &serverPane = model->sides().right().currentTab();
    const auto service = test::awaited(model->connections().service(profile));
    ASSERT_NE(service, nullptr);
    await(serverPane.navigation().attachService(service, target, profile));

    await(model->transfers().queueTransfer({(in / "a.txt").string()}, &left.currentTab(), serverPane,
                                           std::nullopt, TransferOperation::copy, std::nullopt));

    // What the person sees: the server's tab lists the uploaded file.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto names = serverPane.entries().listedNames();
            return names && std::ranges::find(*names, "a.txt") != names->end();
        },
        30000))
        << "the server's tab was not listed again";
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !model->paneRefresh().folderRefresh().refreshIsPending(); }, 10000));
    ASSERT_TRUE(test::backgroundWorkSettled());
    EXPECT_EQ(samePathDisk->count(), 0U) << "this computer's tab of the same path text was listed again";
}

} // namespace
} // namespace corvane
