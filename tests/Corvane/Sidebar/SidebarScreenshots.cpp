// The server sidebar as a user sees it: empty, with groups of servers of every kind (the production badge,
// the open lock of plain FTP), a server's menu, and a plain-FTP server connecting and connected to the test
// vsftpd, alone and in the main window with the server in the right-hand side.

#include "Corvane/CorvaneApp.h"
#include "Corvane/MainWindow/ContentView.h"
#include "Corvane/MainWindow/MainWindow.h"
#include "Corvane/Pane/PaneEntries.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Widgets/IconTheme.h"
#include "tests/Corvane/Connections/ConnectionTestSupport.h"
#include "tests/Corvane/FutureWaits.h"
#include "tests/Corvane/Sidebar/SidebarTestSupport.h"
#include "tests/FTPAdapter/FTPTestAccount.h"
#include "tests/support/Screenshot.h"

#include <QTreeView>

namespace corvane {
namespace {

using test::sidebarProfile;

// Shared by the pictures that need no server and, through the class derived from it, by those that
// sign in to one.
class SidebarScreenshots : public testing::Test {
protected:
    SidebarScreenshots() { IconTheme::install(); }

    static void shoot(QWidget &widget, const QString &name)
    {
        test::settleForPicture();
        // An empty result means that no picture was saved, and the test goes on to the next one.
        EXPECT_FALSE(test::saveScreenshot(widget, name).isEmpty());
    }

    // Groups Production and Staging, and servers of each protocol and environment.
    static void saveServers(SQLiteProfileStore &store)
    {
        // The ids are made here because the servers below refer to their group by id.
        const BookmarkGroup production{Uuid::random(), "Production", 0};
        const BookmarkGroup staging{Uuid::random(), "Staging", 1};
        store.saveGroup(production);
        store.saveGroup(staging);
        ConnectionProfile web =
            sidebarProfile("Web front", "web1.example.com", TransferProtocol::sftp, production.id);
        web.environment = ServerEnvironment::production;
        ConnectionProfile archive =
            sidebarProfile("Archive", "archive.example.com", TransferProtocol::ftpsImplicit, production.id);
        archive.environment = ServerEnvironment::production;
        // Has no name, so its row has only the rest of the profile to show.
        ConnectionProfile build =
            sidebarProfile("", "build.staging.example.com", TransferProtocol::scp, staging.id);
        build.environment = ServerEnvironment::staging;
        // Neither this server nor the laptop is put into a group, so the picture also shows rows
        // outside the two groups.
        const ConnectionProfile printer =
            sidebarProfile("Old printer", "192.168.1.20", TransferProtocol::ftp);
        const ConnectionProfile laptop =
            sidebarProfile("A server with a rather long name indeed", "laptop.local", TransferProtocol::sftp);
        for (const ConnectionProfile &profile : {web, archive, build, printer, laptop})
            store.saveProfile(profile);
    }
};

TEST_F(SidebarScreenshots, EmptyGroupedAndItsMenu)
{
    test::SidebarFixture fixture;
    SidebarView &view = fixture.shownView();
    // Taken before anything is saved, which is the only time in this test that the list is empty
    // without a filter.
    shoot(view, QStringLiteral("sidebar-empty"));

    saveServers(fixture.store);
    fixture.reload();
    shoot(view, QStringLiteral("sidebar-groups"));

    // In capitals although the hosts are in small letters, so the picture shows that case does not
    // matter. Three of the five hosts contain the text: those of the web front, the archive and
    // the build server.
    fixture.model->profiles().setFilter(QStringLiteral("EXAMPLE.COM"));
    shoot(view, QStringLiteral("sidebar-filtered"));
    fixture.model->profiles().setFilter(QStringLiteral("nothing like it"));
    shoot(view, QStringLiteral("sidebar-filtered-nothing"));
    // An empty filter brings all the servers back for the rest of the test.
    fixture.model->profiles().setFilter({});

    const ConnectionProfile &web = fixture.model->profiles().profiles().front();
    fixture.store.saveFavorite({Uuid::random(), web.id(), "logs", "/var/log", std::nullopt});
    fixture.store.saveFavorite({Uuid::random(), web.id(), "www", "/srv/www", std::nullopt});
    fixture.reload();
    std::unique_ptr<QMenu> menu(view.makeServerMenu(web, false, nullptr));
    // popup() returns at once, where exec() would hold the test until the menu closed and no
    // picture could be taken.
    menu->popup(view.mapToGlobal(QPoint(40, 80)));
    shoot(*menu, QStringLiteral("sidebar-server-menu"));
    menu->close();
}

// A plain-FTP server signed in to the test vsftpd with the password typed when asked.
class SidebarFtpScreenshots : public SidebarScreenshots {
protected:
    // The profile is held in an optional because its host, port and user are known only once the
    // account has been read. Without an account the test is skipped.
    void SetUp() override
    {
        CORVANE_REQUIRE_FTP_ACCOUNT(account);
        profile.emplace(sidebarProfile("Shop uploads", account.plainEndpoint.host, TransferProtocol::ftp));
        profile->endpoint = account.plainEndpoint;
        profile->username = account.user;
        profile->remotePath = "";
        // Acknowledged beforehand, as the bot below gives the same answer to every question and
        // has none for a warning about plain FTP.
        profile->acknowledgedUnencrypted = true;
        password = account.password;
    }

    // The bot is kept in a member so that it goes on answering after this function returns. Its
    // rule does not look at the request and reads the password through this object.
    void typePassword(InteractionCenter &center)
    {
        bot = std::make_unique<test::AnsweringBot>(center);
        bot->rule = [this](const InteractionRequest &) -> InteractionAnswer {
            return answer::Credentials{password, false};
        };
    }

    std::optional<ConnectionProfile> profile;
    std::string password;
    std::unique_ptr<test::AnsweringBot> bot;
};

// The connect is stopped at its password question, pictured, then let through by hand, so that
// both states are caught without depending on how fast the server is.
TEST_F(SidebarFtpScreenshots, APlainFtpServerConnected)
{
    test::SidebarFixture fixture;
    saveServers(fixture.store);
    fixture.store.saveProfile(*profile);
    fixture.reload();
    typePassword(fixture.model->interactions());
    // The password question holds the connect while the row turns its spinner.
    bot->answers = false;
    SidebarView &view = fixture.shownView();
    std::unique_ptr<QMenu> menu(view.makeServerMenu(*profile, false, nullptr));
    test::menuAction(*menu, {"Connect"})->trigger();
    InteractionCenter &center = fixture.model->interactions();
    // Once a question is pending the connect cannot go further, so the next picture has all the
    // time it needs.
    ASSERT_TRUE(test::SidebarFixture::eventually([&] { return center.pending().has_value(); }));
    shoot(view, QStringLiteral("sidebar-ftp-connecting"));
    // Given with the token of the moment, in place of the bot, which has been told to stay silent.
    center.answer(answer::Credentials{password, false}, center.token());
    // The answer only sets the sign-in going again, so the connected state is waited for.
    ASSERT_TRUE(test::SidebarFixture::eventually(
        [&] { return fixture.model->connections().connected().contains(profile->id()); }));
    shoot(view, QStringLiteral("sidebar-ftp-connected"));
}

// Runs the whole application with the bot answering by itself, since only the finished state is
// pictured here.
TEST_F(SidebarFtpScreenshots, TheMainWindowWithTheServerOpenFromTheSidebar)
{
    // Declared first, so the temporary home is in place before the application is built and is
    // destroyed after it.
    test::AppHome home;
    test::TestApplication application;
    for (const char *name : {"Documents", "Downloads", "Projects"})
        std::filesystem::create_directories(home.home() / name);
    CorvaneApp app(CorvaneApp::Tray::missing);
    {
        // A second store on the application's own database, in a block of its own so that it is
        // closed before the window is shown. The model does not see these writes, which is why it
        // is reloaded below.
        SQLiteProfileStore store(home.database());
        saveServers(store);
        store.saveProfile(*profile);
    }
    AppModel &model = app.model();
    typePassword(model.interactions());
    app.mainWindow().show();
    test::awaitFuture(model.profiles().reload());
    // The sidebar is found by its type among the window's children.
    auto *view = app.mainWindow().content()->findChild<SidebarView *>();
    ASSERT_NE(view, nullptr);
    std::unique_ptr<QMenu> menu(view->makeServerMenu(*profile, false, nullptr));
    test::menuAction(*menu, {"Connect"})->trigger();
    // Both conditions are needed: the tab may have its server before the listing has come, and a
    // picture taken then would show it loading. The current tab is asked for anew on each look, so
    // a change of tab is followed.
    ASSERT_TRUE(test::SidebarFixture::eventually([&] {
        const PaneModel &right = model.sides().right().currentTab();
        return right.profile() && right.entries().content().kind != PaneContent::Kind::loading;
    }));
    shoot(app.mainWindow(), QStringLiteral("mainwindow-sidebar-ftp-connected"));
}

} // namespace
} // namespace corvane
