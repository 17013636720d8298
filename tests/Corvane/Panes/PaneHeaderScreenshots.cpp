// The pane header as a person sees it: a local folder with its volume, a long path in a narrow pane, a flat
// listing, and panes on the test servers over SFTP (production), SCP and plain FTP (the orange label).

#include "Corvane/App/AppModel.h"
#include "Corvane/App/WindowModels.h"
#include "Corvane/Connections/ConnectionModel.h"
#include "Corvane/Interaction/InteractionCenter.h"
#include "Corvane/Pane/PaneFlatView.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Pane/PaneTabsModel.h"
#include "Corvane/Panes/PaneHeader.h"
#include "Corvane/Panes/PaneView.h"
#include "Corvane/Profiles/ServersController.h"
#include "Corvane/Volumes/VolumesMenu.h"
#include "Corvane/Widgets/IconTheme.h"
#include "TransferCore/Profiles/ConnectionProfile.h"
#include "tests/Corvane/App/AppTestSupport.h"
#include "tests/Corvane/Connections/ConnectionTestSupport.h"
#include "tests/Corvane/FutureWaits.h"
#include "tests/Corvane/QtTestApplication.h"
#include "tests/FTPAdapter/FTPTestAccount.h"
#include "tests/SFTPAdapter/SftpTestServer.h"
#include "tests/support/Screenshot.h"

#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

namespace corvane {
namespace {

// Takes pictures of the pane header in its various forms. They are compared with nothing: a test
// checks that the pane reached the state to be shown and that a picture was saved. The local
// fixture navigates one pane of the application model and resizes its view between pictures, while
// the server fixture opens a profile in a new model for each picture. Listings, volumes and
// connections arrive in the background, so every picture is preceded by a wait and then by a pause
// for the drawing to settle.
class PaneHeaderScreenshot : public testing::Test {
protected:
    void SetUp() override
    {
        // Comes before any view is built, so that the header's icons can come from this theme.
        IconTheme::install();
        // Seven folders below the home folder, which makes a long path for a pane 330 pixels wide.
        deep =
            home.home() / "Projects" / "corvane-site" / "content" / "posts" / "2026" / "december" / "drafts";
        std::filesystem::create_directories(deep);
        test::writeFile(deep / "notes.md", "x");
    }

    void show(int width)
    {
        view = std::make_unique<PaneView>(pane, true, paneViewModels(model));
        view->resize(width, 300);
        view->show();
        // The window has to be on screen before the pane moves and anything is drawn for a
        // picture.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        auto listed = pane.navigation().navigate(home.home().string());
        ASSERT_TRUE(QTest::qWaitFor([&] { return listed.isFinished(); }, 10000));
        test::settleForPicture();
    }

    // Takes the header alone, without the listing below it. An empty result means that no picture
    // was saved.
    void save(const QString &name) { EXPECT_FALSE(test::saveScreenshot(*view->header(), name).isEmpty()); }

    test::AppHome home;
    test::TestApplication application;
    AppModel model;
    // Refers to a tab inside the model, so it has to be declared after the model, which is then
    // built first and destroyed later.
    PaneModel &pane = model.sides().left().currentTab();
    std::filesystem::path deep;
    std::unique_ptr<PaneView> view;
};

TEST_F(PaneHeaderScreenshot, LocalNarrowAndFlat)
{
    // The list of volumes is filled in the background, and without it the header has no volume to
    // name.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.volumes().volumes().empty(); }, 10000));
    show(640);
    // Having volumes is not enough; the menu must also have found the one that holds the folder
    // just opened.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->header()->volumesMenu()->current().has_value(); }));
    save(QStringLiteral("pane-header-local"));

    view->resize(330, 300);
    pane.navigation().navigate(deep.string());
    // The result of the navigation is not kept here, so the pane's location tells when it has
    // arrived.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane.location() == deep.string(); }));
    test::settleForPicture();
    save(QStringLiteral("pane-header-narrow"));

    // Back to the width of the first picture, so that the two can be laid side by side.
    view->resize(640, 300);
    pane.flat().showBranch();
    // The title marks the pane as a flat listing, and it is what the header shows in place of the
    // path.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane.flat().title().has_value(); }));
    test::settleForPicture();
    save(QStringLiteral("pane-header-flat"));
}

// Panes on real servers: SFTP (a production server) and SCP on the test sshd, plain FTP on vsftpd.
class ServerPaneHeaderScreenshot : public test::SftpServerTest {
protected:
    void SetUp() override
    {
        SftpServerTest::SetUp();
        // A skip or a failed assertion in the base class only leaves the base function. Without
        // this check the setup would go on to use a server folder that may not exist.
        if (IsSkipped() || HasFatalFailure())
            return;
        IconTheme::install();
        folder->makeFile("index.html", "<p>hello</p>");
    }

    ConnectionProfile sshProfile(TransferProtocol protocol, ServerEnvironment environment) const
    {
        ConnectionProfile profile =
            test::serverProfile("Build host", Endpoint{server.host, server.port, protocol}, server.user);
        profile.authMethod = AuthMethod::privateKey;
        profile.privateKeyPath = server.key;
        profile.remotePath = folder->path();
        profile.environment = environment;
        // SCP works by running commands on the server, so only that profile allows them.
        profile.allowsRemoteCommands = protocol == TransferProtocol::scp;
        return profile;
    }

    // Opens `profile` in the right side of a new window as the user would, answering its questions by
    // `rule`, and saves the header of its pane.
    void openAndSave(const ConnectionProfile &profile, test::AnsweringBot::Rule rule, const QString &name)
    {
        // Each picture starts from a new model, so no connection or tab of the previous one shows.
        // The earlier view was local to its call and is gone before its model is replaced.
        model = std::make_unique<AppModel>();
        test::AnsweringBot bot(model->interactions());
        // The rule is in place before the profile is opened, because the opening waits for the
        // answers to its questions.
        bot.rule = std::move(rule);
        auto opened = model->servers().openProfile(profile);
        ASSERT_TRUE(QTest::qWaitFor([&] { return opened.isFinished(); }, 60000));
        PaneModel &pane = model->sides().right().currentTab();
        // A finished opening may also have failed, so the pane is asked whether it really shows
        // this profile. The connection's message explains a failure.
        ASSERT_TRUE(pane.profile() && pane.profile()->id() == profile.id())
            << "the server did not open: "
            << model->connections().message().value_or(QString()).toStdString();
        PaneView view(pane, true, paneViewModels(*model));
        view.resize(640, 300);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        test::settleForPicture();
        EXPECT_FALSE(test::saveScreenshot(*view.header(), name).isEmpty());
    }

    test::AppHome home;
    test::TestApplication application;
    std::unique_ptr<AppModel> model;
};

TEST_F(ServerPaneHeaderScreenshot, SftpScpAndPlainFtp)
{
    openAndSave(sshProfile(TransferProtocol::sftp, ServerEnvironment::production), test::acceptAndType(""),
                QStringLiteral("pane-header-sftp-production"));
    openAndSave(sshProfile(TransferProtocol::scp, ServerEnvironment::staging), test::acceptAndType(""),
                QStringLiteral("pane-header-scp"));

    // Comes after the two SSH pictures, which do not depend on the FTP account.
    CORVANE_REQUIRE_FTP_ACCOUNT(account);
    const test::ScratchFolder scratch(account.root);
    scratch.makeFile("readme.txt", "hello");
    ConnectionProfile ftp = test::serverProfile("Files", account.plainEndpoint, account.user);
    // Plain FTP sends the password unencrypted, and the profile records that this is already
    // accepted.
    ftp.acknowledgedUnencrypted = true;
    // The scratch folder lies directly in the account's root, which the server presents as "/".
    // Only its own name is kept, so a folder "x" on disk becomes "/x" for the client.
    ftp.remotePath = "/" + std::filesystem::path(scratch.path()).filename().string();
    openAndSave(ftp, test::acceptAndType(account.password), QStringLiteral("pane-header-ftp"));
}

} // namespace
} // namespace corvane
