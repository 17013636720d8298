// Server favourites against the test sshd: opening one connects through openProfile and lands both sides,
// a second one on the server already shown goes there without a new connection, an unreachable server leaves
// the panes alone, the pane header's remember button fills its star once the folder is kept and reports a
// duplicate in the pane, and a local favourite opened in a server pane brings that pane back to this computer
// first.

#include "Corvane/App/AppDatabase.h"
#include "Corvane/App/AppModel.h"
#include "Corvane/App/WindowModels.h"
#include "Corvane/Interaction/InteractionCenter.h"
#include "Corvane/Pane/PaneEntries.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Pane/PaneTabsModel.h"
#include "Corvane/Panes/PaneHeader.h"
#include "Corvane/Panes/PaneView.h"
#include "Corvane/Profiles/FavoritesController.h"
#include "Corvane/Profiles/ProfilesModel.h"
#include "Corvane/Profiles/ServersController.h"
#include "Corvane/Widgets/SymbolIcons.h"
#include "SQLiteStore/SQLiteProfileStore.h"
#include "TransferCore/Bookmarks/FavoritePath.h"
#include "TransferCore/Profiles/ConnectionProfile.h"
#include "tests/Corvane/App/AppTestSupport.h"
#include "tests/Corvane/Connections/ConnectionTestSupport.h"
#include "tests/Corvane/FutureWaits.h"
#include "tests/SFTPAdapter/LoopbackListener.h"
#include "tests/SFTPAdapter/SftpTestServer.h"

#include <QToolButton>

namespace corvane {
namespace {

using test::AnsweringBot;
using test::AppHome;
using test::await;

// Exercises stored favourites through the complete application model connected to the test sshd.
// SetUp prepares folders on both sides, saves a profile that logs in with a private key and puts
// the left pane in the home folder. A bot answers the model's questions with this rule: a host key
// is accepted, and anything else is cancelled, so an unexpected prompt cannot leave a test
// waiting. The tests open favourites through the controller or press the header's button, then
// compare the panes' locations, services and messages.
InteractionAnswer acceptKeyOnly(const InteractionRequest &request)
{
    if (std::holds_alternative<interaction::ConfirmHostKey>(request))
        return answer::AcceptHostKeyOnce{};
    return answer::Cancelled{};
}

class AppFavoritesServerTest : public test::SftpServerTest {
public:
    void SetUp() override
    {
        // The base class may skip or fail, for instance without a configured server. That ends its
        // own SetUp and not this one, so the state is checked before the server's folder is used.
        SftpServerTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        folder->makeFolder("www");
        folder->makeFolder("logs");
        std::filesystem::create_directories(home.home() / "site");
        // Built after the home folder's content is in place, and before the bot, which attaches to
        // the model's interactions.
        model = std::make_unique<AppModel>();
        bot = std::make_unique<AnsweringBot>(model->interactions());
        bot->rule = acceptKeyOnly;
        profile = test::serverProfile(
            "Test server", Endpoint{server.host, server.port, TransferProtocol::sftp}, server.user);
        profile->authMethod = AuthMethod::privateKey;
        profile->privateKeyPath = server.key;
        profile->remotePath = folder->path();
        // Favourites refer to their server by the profile's id, so the profile has to be stored
        // before keep adds one.
        ASSERT_TRUE(test::awaitedValue(model->profiles().save(*profile, std::nullopt)));
        // A fixed starting point for the left pane: later checks rely on it, both where the pane
        // must not move and where its folder is stored as a favourite's local side.
        await(left().navigation().navigate(home.home().string()));
    }

    // Stores a favourite of `owner` and reloads the model, as one kept in an earlier run.
    FavoritePath keep(const ConnectionProfile &owner, const std::string &remote,
                      std::optional<std::string> local = std::nullopt)
    {
        FavoritePath favorite{Uuid::random(), owner.id(), "kept", remote, std::move(local)};
        // Written straight to the database, behind the model's back, so the model learns of it
        // through the reload that follows.
        model->database().profiles->saveFavorite(favorite);
        await(model->profiles().reload());
        return favorite;
    }

    PaneModel &right() const { return model->sides().right().currentTab(); }
    PaneModel &left() const { return model->sides().left().currentTab(); }

    // Destruction runs in reverse: the bot goes before the model whose questions it answers, and
    // the model before the application and the home folder.
    AppHome home;
    test::TestApplication application;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<AnsweringBot> bot;
    std::optional<ConnectionProfile> profile;
};

TEST_F(AppFavoritesServerTest, OpensTheServerAndLandsBothSidesThenMovesWithoutReconnecting)
{
    if (IsSkipped() || HasFatalFailure())
        return;
    const FavoritePath www = keep(*profile, *folder / "www", (home.home() / "site").string());
    // The server is to open on the right although the favourite also moves the left pane. The
    // focus check further down shows that it ends on the left.
    model->sides().setFocusedPaneIsLeft(false);

    await(model->favorites().openServerFavorite(www));

    // The whole list is compared, so a further prompt, such as one for a password, would fail here
    // too.
    EXPECT_EQ(bot->asked, std::vector<std::string>{"hostKey"});
    ASSERT_TRUE(right().profile());
    EXPECT_EQ(right().profile()->id(), profile->id());
    EXPECT_EQ(right().location(), *folder / "www");
    // The location tells where the pane points; the content's kind tells whether listing that
    // folder failed.
    EXPECT_NE(right().entries().content().kind, PaneContent::Kind::failed)
        << right().entries().content().message;
    EXPECT_EQ(left().location(), (home.home() / "site").string());
    EXPECT_TRUE(model->sides().focusedPaneIsLeft()) << "as openProfile leaves it";

    // Holding this pointer keeps the first session alive, so a new one could not turn up at the
    // same address and pass the comparison below for the old.
    const std::shared_ptr<FileService> service = right().service();
    const FavoritePath logs = keep(*profile, *folder / "logs");
    await(model->favorites().openServerFavorite(logs));
    EXPECT_EQ(right().service(), service) << "the server already shown is not opened again";
    // Still the one question from the first opening: moving to another folder brought up no second
    // host key prompt.
    EXPECT_EQ(bot->asked.size(), 1U);
    EXPECT_EQ(right().location(), *folder / "logs");
    EXPECT_EQ(left().location(), (home.home() / "site").string()) << "no local folder: the left stays";
}

TEST_F(AppFavoritesServerTest, AnUnreachableServerLeavesBothPanesWhereTheyWere)
{
    if (IsSkipped() || HasFatalFailure())
        return;
    // Same host, user and key as the working profile but a port on which nothing listens, so the
    // connection itself is what fails.
    ConnectionProfile away = test::serverProfile(
        "Away", Endpoint{server.host, test::closedPort(), TransferProtocol::sftp}, server.user);
    away.authMethod = AuthMethod::privateKey;
    away.privateKeyPath = server.key;
    ASSERT_TRUE(test::awaitedValue(model->profiles().save(away, std::nullopt)));
    // The local folder exists and could be opened on its own. It is given so that the test can
    // show the left pane stays put when the server side fails.
    const FavoritePath favorite = keep(away, "/srv", (home.home() / "site").string());
    const std::string rightBefore = right().location();

    await(model->favorites().openServerFavorite(favorite));

    EXPECT_FALSE(right().isRemote());
    EXPECT_EQ(right().location(), rightBefore);
    EXPECT_EQ(left().location(), home.home().string());
}

// Whether the header's star is drawn as `symbol` ("star" hollow, "star.fill" filled).
bool starIs(const PaneHeader &header, const QToolButton &star, const char *symbol)
{
    // An icon does not tell which symbol it was made from, so both are drawn and compared pixel by
    // pixel. Colour, size and pixel ratio are taken from the header, because a difference in any
    // of them would make equal symbols look different.
    const QColor color = header.palette().color(QPalette::ButtonText);
    const QSize side = star.iconSize();
    return star.icon().pixmap(side).toImage() ==
           SymbolIcons::tintedIcon(QString::fromLatin1(symbol), color, header.devicePixelRatioF())
               .pixmap(side)
               .toImage();
}

TEST_F(AppFavoritesServerTest, TheHeadersButtonPressedTwiceReportsTheDuplicateInThePane)
{
    if (IsSkipped() || HasFatalFailure())
        return;
    await(model->servers().openProfile(*profile));
    // The folder shown now is what the button will remember, so the move comes before the view is
    // made and the star first checked.
    await(right().navigation().navigate(*folder / "www"));
    PaneView view(right(), true, paneViewModels(*model));
    view.resize(640, 400);
    view.show();
    auto *header = view.findChild<PaneHeader *>();
    ASSERT_NE(header, nullptr);
    QToolButton *remember = header->button(QStringLiteral("Remember this folder"));
    ASSERT_NE(remember, nullptr);
    ASSERT_TRUE(remember->isEnabled());
    EXPECT_TRUE(starIs(*header, *remember, "star"));
    EXPECT_EQ(remember->toolTip(), QStringLiteral("Remember this folder"));

    remember->click();
    // The click returns before the favourite is stored, so the test runs the event loop until the
    // list fills, for at most 30 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->profiles().favorites().empty(); }, 30000));
    EXPECT_EQ(view.sheets().operationFailure(), std::nullopt);
    EXPECT_TRUE(starIs(*header, *remember, "star.fill")) << "the star fills once the folder is kept";
    // Without an icon theme (offscreen) both stars are one generic picture; the tool tip tells all the same.
    const auto picture = [](const char *symbol) {
        return SymbolIcons::tintedIcon(QString::fromLatin1(symbol), QColor(Qt::black), 1)
            .pixmap(16)
            .toImage();
    };
    // The hollow star can be ruled out only where the two symbols give different pictures;
    // otherwise the comparison would match both.
    if (picture("star") != picture("star.fill")) {
        EXPECT_FALSE(starIs(*header, *remember, "star"));
    }
    EXPECT_EQ(remember->toolTip(), QStringLiteral("This folder is a favourite of Test server"));
    const FavoritePath stored = model->profiles().favorites().front();
    // The label is the last part of the remote path. The local side is the folder the left pane
    // was showing, which SetUp made the home folder.
    EXPECT_EQ(stored.label, "www");
    EXPECT_EQ(stored.remotePath, *folder / "www");
    EXPECT_EQ(stored.localPath, home.home().string());

    // The filled star does not disable the button: a second press tries to store the folder again,
    // and the refusal arrives later as the pane's message.
    remember->click();
    const QString duplicate =
        QString::fromStdString(*folder / "www") + " is already a favourite of Test server.";
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.sheets().operationFailure() == duplicate; }, 30000))
        << view.sheets().operationFailure().value_or(QStringLiteral("none")).toStdString();
    // The refused attempt added no second entry.
    EXPECT_EQ(model->profiles().favorites().size(), 1U);
    EXPECT_TRUE(starIs(*header, *remember, "star.fill"));

    // Another folder of the server is no favourite: hollow again.
    await(right().navigation().navigate(*folder / "logs"));
    EXPECT_TRUE(starIs(*header, *remember, "star"));
    EXPECT_EQ(remember->toolTip(), QStringLiteral("Remember this folder"));
}

TEST_F(AppFavoritesServerTest, ALocalFavouriteOpenedInAServerPaneBringsItBackToThisComputer)
{
    if (IsSkipped() || HasFatalFailure())
        return;
    await(model->servers().openProfile(*profile));
    // Opening the profile leaves the focus on the left. Without this line the local favourite
    // would open there, and the server pane would go untested.
    model->sides().setFocusedPaneIsLeft(false);

    await(model->favorites().openLocalFavorite((home.home() / "site").string()));

    EXPECT_FALSE(right().isRemote());
    // The pane must drop its profile as well as change folder, or it would still count as
    // belonging to the server.
    EXPECT_EQ(right().profile(), std::nullopt);
    EXPECT_EQ(right().location(), (home.home() / "site").string());
    EXPECT_NE(right().entries().content().kind, PaneContent::Kind::failed)
        << right().entries().content().message;
    // The single location is the folder just opened; a server folder left in the history would
    // make it two.
    EXPECT_EQ(right().navigation().recentLocations().size(), 1U) << "the server's history goes with it";

    // A recent folder of a server pane stays the pane's own: no such step for a pane already here.
    await(model->favorites().openLocalFavorite(home.home().string()));
    EXPECT_EQ(right().location(), home.home().string());
}

} // namespace
} // namespace corvane
