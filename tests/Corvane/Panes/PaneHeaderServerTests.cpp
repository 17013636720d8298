// The header of a pane on the test sshd (scripts/test-servers.sh), opened as the user opens a saved server:
// its disconnect button closes that server's connection and brings the pane back to this computer.

#include "Corvane/App/AppModel.h"
#include "Corvane/App/WindowModels.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Pane/PaneTabsModel.h"
#include "Corvane/Panes/PaneHeader.h"
#include "Corvane/Panes/PaneView.h"
#include "Corvane/Profiles/ServersController.h"
#include "TransferCore/Profiles/ConnectionProfile.h"
#include "tests/Corvane/App/AppTestSupport.h"
#include "tests/Corvane/Connections/ConnectionTestSupport.h"
#include "tests/Corvane/QtTestApplication.h"
#include "tests/SFTPAdapter/SftpTestServer.h"

#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace corvane {
namespace {

// Opens a saved server over SFTP through the application model, with a bot answering any
// questions, and then clicks the disconnect button of the pane's header. The profile lands in the
// right side's current tab, and the pane has to lose both its profile and its remote state.
class PaneHeaderServerTest : public test::SftpServerTest {
protected:
    test::AppHome home;
    test::TestApplication application;
};

TEST_F(PaneHeaderServerTest, TheDisconnectButtonBringsThePaneBackToThisComputer)
{
    AppModel model;
    test::AnsweringBot bot(model.interactions());
    bot.rule = test::acceptAndType("");
    ConnectionProfile profile = test::serverProfile(
        "Build host", Endpoint{server.host, server.port, TransferProtocol::sftp}, server.user);
    profile.authMethod = AuthMethod::privateKey;
    profile.privateKeyPath = server.key;
    profile.remotePath = folder->path();
    auto opened = model.servers().openProfile(profile);
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.isFinished(); }, 60000));
    PaneModel &pane = model.sides().right().currentTab();
    // A finished opening can still have failed, so the pane must hold this very profile before the
    // button is looked for.
    ASSERT_TRUE(pane.profile() && pane.profile()->id() == profile.id());

    PaneView view(pane, true, paneViewModels(model));
    view.show();
    // The button is found by its label, which contains the profile's name, so the two have to
    // change together.
    QToolButton *disconnect = view.header()->button(QStringLiteral("Disconnect from Build host"));
    ASSERT_NE(disconnect, nullptr);
    disconnect->click();
    // Disconnecting goes on after the click returns, so the pane is polled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pane.profile().has_value(); }, 60000));
    EXPECT_FALSE(pane.isRemote());
}

} // namespace
} // namespace corvane
