// Synchronised browsing between a pane on this computer and a pane on the test sshd: the server pane's own
// service answers for the folders it would go to, and the steps down, up and to "/" are repeated there.

#include "Corvane/App/AppModel.h"
#include "Corvane/Pane/PaneEntries.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Pane/PaneTabsModel.h"
#include "Corvane/Pane/SyncBrowsing.h"
#include "Corvane/Panes/PaneRefreshController.h"
#include "Corvane/Shared/AppMessages.h"
#include "TransferCore/PathText.h"
#include "TransferCore/Profiles/ConnectionProfile.h"
#include "tests/Corvane/App/AppTestSupport.h"
#include "tests/Corvane/Connections/ConnectionTestSupport.h"
#include "tests/Corvane/QtTestApplication.h"
#include "tests/SFTPAdapter/SftpTestServer.h"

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

} // namespace
} // namespace corvane
