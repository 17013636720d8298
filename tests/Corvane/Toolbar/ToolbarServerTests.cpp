// A jump button pressed while the focused pane shows a server on the test sshd takes that pane to the path on
// the server, not on this computer.

#include "Corvane/App/AppModel.h"
#include "Corvane/App/WindowModels.h"
#include "Corvane/Interaction/InteractionCenter.h"
#include "Corvane/MainWindow/MainToolbar.h"
#include "Corvane/MainWindow/MainWindow.h"
#include "Corvane/MainWindow/MainWindowModels.h"
#include "Corvane/Pane/PaneEntries.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Pane/PaneTabsModel.h"
#include "Corvane/Profiles/ProfilesModel.h"
#include "Corvane/Profiles/ServersController.h"
#include "Corvane/Toolbar/ToolbarButtons.h"
#include "Corvane/Toolbar/ToolbarModel.h"
#include "TransferCore/Profiles/ConnectionProfile.h"
#include "tests/Corvane/App/AppTestSupport.h"
#include "tests/Corvane/Connections/ConnectionTestSupport.h"
#include "tests/Corvane/FutureWaits.h"
#include "tests/SFTPAdapter/SftpTestServer.h"

#include <QAction>
#include <QTest>

namespace corvane {
namespace {

using test::AnsweringBot;
using test::await;

// Presses a jump button while the focused pane is connected to the test server, and follows the
// pane to its new folder. SetUp makes a folder www on the server, saves a profile that opens its
// parent, and sets a bot to answer the questions a connection asks. The test opens that profile,
// focuses the pane it appeared in and triggers the button through the window's toolbar.
class ToolbarServerTest : public test::SftpServerTest {
public:
    void SetUp() override
    {
        SftpServerTest::SetUp();
        // A skip or a failure in the base class ends only its own function, so it is checked again
        // here before the server and its folder are used.
        if (IsSkipped() || HasFatalFailure())
            return;
        folder->makeFolder("www");
        model = std::make_unique<AppModel>();
        bot = std::make_unique<AnsweringBot>(model->interactions());
        // Accepts the host key for this one connection and cancels anything else, so an unexpected
        // question ends the attempt and does not leave it waiting.
        bot->rule = [](const InteractionRequest &request) -> InteractionAnswer {
            if (std::holds_alternative<interaction::ConfirmHostKey>(request))
                return answer::AcceptHostKeyOnce{};
            return answer::Cancelled{};
        };
        profile = test::serverProfile(
            "Test server", Endpoint{server.host, server.port, TransferProtocol::sftp}, server.user);
        profile->authMethod = AuthMethod::privateKey;
        profile->privateKeyPath = server.key;
        // The pane opens in the test's own folder, which is the starting point the test asserts.
        profile->remotePath = folder->path();
        ASSERT_TRUE(test::awaitedValue(model->profiles().save(*profile, std::nullopt)));
    }

    PaneModel &right() const { return model->sides().right().currentTab(); }

    test::AppHome home;
    test::TestApplication application;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<AnsweringBot> bot;
    std::optional<ConnectionProfile> profile;
};

TEST_F(ToolbarServerTest, JumpButtonMovesAServerPaneOnTheServer)
{
    if (IsSkipped() || HasFatalFailure())
        return;
    await(model->servers().openProfile(*profile));
    ASSERT_TRUE(right().isRemote());
    ASSERT_EQ(right().location(), folder->path());
    // The jump goes to the focused pane, and the server is shown in the right one.
    model->sides().setFocusedPaneIsLeft(false);

    MainWindow window(mainWindowModels(*model));
    const std::string www = *folder / "www";
    model->toolbar().setItems({ToolbarItem{Uuid::random(), ToolbarItem::Jump{www}, "folder", "Site"}});
    // The window was made before the bar was set, so this also shows that its toolbar follows the
    // model.
    ASSERT_EQ(window.toolbar()->buttons()->actions().size(), 1u);
    window.toolbar()->buttons()->actions()[0]->trigger();

    ASSERT_TRUE(QTest::qWaitFor([&] { return right().location() == www; }, 20000)) << right().location();
    // The location can change before the listing has arrived, so the end of loading is awaited
    // separately before the outcome is judged.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return right().entries().content().kind != PaneContent::Kind::loading; }, 20000));
    EXPECT_NE(right().entries().content().kind, PaneContent::Kind::failed)
        << right().entries().content().message;
    // The path alone would match on this computer too, so the pane must also still be a remote
    // one.
    EXPECT_TRUE(right().isRemote());
}

} // namespace
} // namespace corvane
