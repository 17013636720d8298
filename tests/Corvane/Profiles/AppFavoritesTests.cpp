// Favourite folders through the application model, in a private home with its own settings file (read back
// with jq) and its own database: local favourites and their refusals, server favourites with their labels,
// paired local folders, duplicates and a write the store refuses.

#include "Corvane/App/AppDatabase.h"
#include "Corvane/App/AppModel.h"
#include "Corvane/App/WindowModels.h"
#include "Corvane/MainWindow/MainWindowSheets.h"
#include "Corvane/Pane/PaneFlatView.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Pane/PaneTabsModel.h"
#include "Corvane/Profiles/FavoritesController.h"
#include "Corvane/Profiles/HotlistSheet.h"
#include "Corvane/Profiles/ProfilesModel.h"
#include "Corvane/Shared/AppMessages.h"
#include "Corvane/Shared/WindowRequests.h"
#include "Platform/UserDefaults.h"
#include "TransferCore/Bookmarks/FavoritePath.h"
#include "TransferCore/Profiles/ConnectionProfile.h"
#include "tests/Corvane/App/AppTestSupport.h"
#include "tests/Corvane/Connections/ConnectionTestSupport.h"
#include "tests/Corvane/FutureWaits.h"
#include "tests/Corvane/QtTestApplication.h"
#include "tests/Corvane/Queue/QueueTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

namespace corvane {
namespace {

using test::AppHome;
using test::awaitedValue;

// `pane` as a server pane of `profile` at `folder`, as far as the favourites look.
void showServer(PaneModel &pane, const ConnectionProfile &profile, const std::string &folder)
{
    // The three values are set directly on the pane and not by navigating, so `folder` can be any
    // text, even the empty one that ServerFolderTest uses.
    pane.setProfile(profile);
    pane.setIsRemote(true);
    pane.setLocation(folder);
}

// Shared fixture: a temporary home, a Qt application and one AppModel over both. The tests act
// through the model and then look at the settings file and the database with outside tools, so an
// answer is checked against what was really stored and not only against what the model remembers.
class AppFavoritesTest : public testing::Test {
protected:
    // The model is created here and not with the other members, so that a derived fixture can put
    // a settings file in place before the model starts.
    void SetUp() override { model = std::make_unique<AppModel>(); }

    // Looked up through `model` on each call, so it gives the new model's pane after a test has
    // replaced the model.
    PaneModel &left() const { return model->sides().left().currentTab(); }
    PaneModel &right() const { return model->sides().right().currentTab(); }

    // The list under "localFavorites" in the settings file, as jq prints it in one line.
    std::string storedLocalFavorites() const
    {
        // jq is another process and sees only what is on disk, so pending changes have to be
        // written out first. The check is an EXPECT because an ASSERT cannot be used in a function
        // that returns a value.
        EXPECT_TRUE(model->settings().flush());
        // A key that is missing from the file would print as null, which differs from the [] of a
        // list that was emptied.
        std::string printed = test::runCommand({"jq", "-c", ".localFavorites",
                                                (home.settingsFolder() / "settings.json").string()})
                                  .standardOutput;
        while (!printed.empty() && printed.back() == '\n')
            printed.pop_back();
        return printed;
    }

    // Saves a profile through the model and waits for the result, so that the server is stored
    // before a test adds a favourite that refers to it. The returned copy carries the id that the
    // favourites are looked up by.
    ConnectionProfile saved(const std::string &name)
    {
        ConnectionProfile profile =
            test::serverProfile(name, Endpoint{"127.0.0.1", 22, TransferProtocol::sftp}, "deploy");
        EXPECT_TRUE(awaitedValue(model->profiles().save(profile, std::nullopt)));
        return profile;
    }

    // Waits for the answer: a text is the reason for a refusal, and nullopt means there is no
    // complaint. It does not prove that a row was stored, since a pane on this computer also gives
    // nullopt, so tests check the table as well.
    std::optional<QString> addServer(PaneModel &pane)
    {
        return awaitedValue(model->favorites().addServerFavorite(pane));
    }

    // One line per favourite, with the columns parted by "|". A missing local folder prints as "-"
    // and so cannot be mistaken for an empty text. Rows are sorted by label alone, so the order of
    // two rows with the same label is not fixed.
    std::string favoriteRows() const
    {
        return test::sqlite(
            home.database(),
            "SELECT label, remote_path, coalesce(local_path, '-') FROM favorites ORDER BY label;");
    }

    // Declared before the model, so it is constructed earlier and destroyed later than the model
    // that keeps its files there.
    AppHome home;
    test::TestApplication application;
    std::unique_ptr<AppModel> model;
};

// Follows one list through adding, a refused duplicate, removal and a restart, comparing the
// model's list with the file along the way.
TEST_F(AppFavoritesTest, LocalFavouritesKeepTheirOrderAndAreWrittenBackWhole)
{
    left().setLocation("/srv/photos");
    EXPECT_EQ(model->favorites().addLocalFavorite(left()), std::nullopt);
    left().setLocation("/home/ana/Música");
    EXPECT_EQ(model->favorites().addLocalFavorite(left()), std::nullopt);
    // New entries go to the end, and the accented letter comes back from the file unchanged.
    EXPECT_EQ(storedLocalFavorites(), R"(["/srv/photos","/home/ana/Música"])");

    left().setLocation("/srv/photos");
    EXPECT_EQ(model->favorites().addLocalFavorite(left()),
              QStringLiteral("/srv/photos is already a local favourite."));
    // The refused duplicate neither adds a second entry nor moves the first one to the end.
    EXPECT_EQ(model->favorites().localFavorites(),
              (std::vector<std::string>{"/srv/photos", "/home/ana/Música"}));

    // Compared as texts: another spelling of the same folder is another entry.
    left().setLocation("/srv/photos/");
    EXPECT_EQ(model->favorites().addLocalFavorite(left()), std::nullopt);

    // Counts only the signals for the local favourites: the comparison adds 1 for that field and 0
    // for any other.
    int changes = 0;
    QObject::connect(&model->favorites(), &FavoritesController::changed,
                     [&](FavoritesController::Field field) {
                         changes += field == FavoritesController::Field::localFavorites;
                     });
    // Removing a path that is not in the list is no change, so there is no signal and the file
    // stays as it was.
    model->favorites().removeLocalFavorite("/nowhere");
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(storedLocalFavorites(), R"(["/srv/photos","/home/ana/Música","/srv/photos/"])");
    // Removal compares whole texts too: "/srv/photos" goes, while "/srv/photos/" stays.
    model->favorites().removeLocalFavorite("/srv/photos");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(storedLocalFavorites(), R"(["/home/ana/Música","/srv/photos/"])");

    // A new run reads them back.
    model.reset();
    // The old model was destroyed by the reset above. Assigning alone would build the new model
    // while the old one still had the same files in use.
    model = std::make_unique<AppModel>();
    EXPECT_EQ(model->favorites().localFavorites(),
              (std::vector<std::string>{"/home/ana/Música", "/srv/photos/"}));
}

// What the settings file may hold under the key instead of a list of texts.
struct StoredValue {
    // Becomes the last part of the test's name, where GoogleTest accepts only letters, digits and
    // underscores.
    const char *name;
    // Put into the file as it stands, so it must be valid JSON, with a text carrying its own
    // quotes.
    const char *json;
};

// Starts the model on a settings file that already holds the parameter's value under the key.
class StoredLocalFavoritesTest : public AppFavoritesTest, public testing::WithParamInterface<StoredValue> {
protected:
    void SetUp() override
    {
        // For the "text" case the file reads {"localFavorites": "/srv/photos"}: proper JSON, but a
        // single text where a list is expected.
        test::writeFile(home.settingsFolder() / "settings.json",
                        std::string(R"({"localFavorites": )") + GetParam().json + "}");
        // Comes after the file is written, because this call creates the model.
        AppFavoritesTest::SetUp();
    }
};

// The old value must not mix with the new one: after one addition the file holds just that folder.
TEST_P(StoredLocalFavoritesTest, AnythingButTextsReadsAsEmptyAndIsReplacedOnTheFirstChange)
{
    EXPECT_TRUE(model->favorites().localFavorites().empty());
    left().setLocation("/srv");
    EXPECT_EQ(model->favorites().addLocalFavorite(left()), std::nullopt);
    EXPECT_EQ(storedLocalFavorites(), R"(["/srv"])");
}

// In "mixedArray" the first entry is a usable text, yet the number beside it makes the whole list
// read as empty, so "/srv/photos" does not survive either.
INSTANTIATE_TEST_SUITE_P(Values, StoredLocalFavoritesTest,
                         testing::Values(StoredValue{"text", R"("/srv/photos")"},
                                         StoredValue{"mixedArray", R"(["/srv/photos", 7])"},
                                         StoredValue{"dictionary", R"({"a": "/srv"})"}),
                         [](const testing::TestParamInfo<StoredValue> &info) { return info.param.name; });

// Panes that show something other than an ordinary folder of this computer.
struct NotAPlainFolder {
    const char *name;
    // Gets a pane that stands in an ordinary local folder and changes it in the one respect that
    // the case is about.
    std::function<void(PaneModel &, const ConnectionProfile &)> make;
};

class LocalRefusalTest : public AppFavoritesTest, public testing::WithParamInterface<NotAPlainFolder> {};

TEST_P(LocalRefusalTest, IsRefusedAndChangesNothing)
{
    // Saved for each case, although only the server case makes use of it.
    const ConnectionProfile profile = saved("Web");
    // Without the change that follows this folder could be kept, so the refusal can only come from
    // what `make` does.
    left().setLocation("/srv/site");
    GetParam().make(left(), profile);
    EXPECT_EQ(model->favorites().addLocalFavorite(left()),
              QStringLiteral("Only an ordinary folder on this computer can be kept as a local favourite."));
    EXPECT_TRUE(model->favorites().localFavorites().empty());
    // Asks for the key itself, because an empty list written to the settings would also pass the
    // check above.
    EXPECT_EQ(model->settings().storedValue(FavoritesController::localFavoritesKey), std::nullopt)
        << "nothing written";
}

// The location reads "/srv/site" in all three cases, so the path alone cannot tell these panes
// from an ordinary one.
INSTANTIATE_TEST_SUITE_P(
    Panes, LocalRefusalTest,
    testing::Values(NotAPlainFolder{"server",
                                    [](PaneModel &pane, const ConnectionProfile &profile) {
                                        showServer(pane, profile, "/srv/site");
                                    }},
                    NotAPlainFolder{
                        "archive",
                        [](PaneModel &pane, const ConnectionProfile &) {
                            // Having a place to return to is what marks the pane as showing an
                            // archive here; no archive is opened.
                            pane.setBeforeArchive(PaneModel::ArchivePlace{pane.service(), "/srv"});
                        }},
                    NotAPlainFolder{"flatListing",
                                    [](PaneModel &pane, const ConnectionProfile &) {
                                        // A title on the flat listing is enough for the pane to
                                        // count as one.
                                        pane.flat().setTitle("All files below site");
                                    }}),
    [](const testing::TestParamInfo<NotAPlainFolder> &info) { return info.param.name; });

TEST_F(AppFavoritesTest, AServerFavouriteIsRefusedTwiceForOneProfileAndAllowedForAnother)
{
    const ConnectionProfile web = saved("Web");
    const ConnectionProfile mirror = saved("Mirror");
    // The left side shows a local folder, which is stored as the local partner of both favourites.
    left().setLocation(home.home().string());
    showServer(right(), web, "/var/www");

    EXPECT_EQ(addServer(right()), std::nullopt);
    EXPECT_EQ(addServer(right()), QStringLiteral("/var/www is already a favourite of Web."));
    showServer(right(), mirror, "/var/www");
    // The same path on another server is no duplicate, since the check goes by profile and folder
    // together.
    EXPECT_EQ(addServer(right()), std::nullopt);

    // Both rows have the same label and the same texts, so the undefined order between them does
    // not matter.
    EXPECT_EQ(favoriteRows(),
              "www|/var/www|" + home.home().string() + "\nwww|/var/www|" + home.home().string() + "\n");
    EXPECT_EQ(model->profiles().favoritesForProfile(web.id()).size(), 1U);
    EXPECT_EQ(model->profiles().favoritesForProfile(mirror.id()).size(), 1U);
}

// Both calls are made before either is awaited, so the second cannot count on the first one's
// favourite being listed already. It still has to answer with the duplicate message.
TEST_F(AppFavoritesTest, TwoQuickAddsOfOneFolderStoreItOnce)
{
    const ConnectionProfile web = saved("Web");
    showServer(right(), web, "/var/www");
    QFuture<std::optional<QString>> first = model->favorites().addServerFavorite(right());
    QFuture<std::optional<QString>> second = model->favorites().addServerFavorite(right());
    EXPECT_EQ(awaitedValue(first), std::nullopt);
    EXPECT_EQ(awaitedValue(second), QStringLiteral("/var/www is already a favourite of Web."));
    // Counted in the database itself, where a second row would show even if the model listed only
    // one.
    EXPECT_EQ(test::sqlite(home.database(), "SELECT count(*) FROM favorites;"), "1\n");
}

// A server folder, what the left side shows, and the favourite stored for it.
struct ServerFolder {
    const char *name;
    const char *folder;
    // The left side then has no local folder to offer, and the favourite is stored without one.
    bool leftShowsServer;
    // Chooses the pane handed to addServerFavorite: the left one, or else the right one.
    bool givenPaneIsLeft;
    const char *row; // label|remote path|local path, "-" for none; "~" stands for the home folder
};

class ServerFolderTest : public AppFavoritesTest, public testing::WithParamInterface<ServerFolder> {};

TEST_P(ServerFolderTest, IsStoredWithItsLabelAndTheLeftSidesLocalFolder)
{
    const ConnectionProfile web = saved("Web");
    const ServerFolder &row = GetParam();
    // The starting point for each case; it remains only where neither flag turns the left side
    // into a server pane.
    left().setLocation(home.home().string());
    PaneModel &given = row.givenPaneIsLeft ? left() : right();
    showServer(given, web, row.folder);
    if (row.leftShowsServer)
        showServer(left(), web, "/home/deploy");

    EXPECT_EQ(addServer(given), std::nullopt);
    std::string expected = row.row;
    // The home folder is known only at run time, so the table writes "~" and the first one found
    // is replaced here.
    if (const auto tilde = expected.find('~'); tilde != std::string::npos)
        expected.replace(tilde, 1, home.home().string());
    EXPECT_EQ(favoriteRows(), expected + "\n");
    ASSERT_EQ(model->profiles().favorites().size(), 1U) << "the model is reloaded";
    EXPECT_EQ(model->profiles().favorites().front().profileID, web.id());
}

// The label is the folder's last part: "/var/www/" gives "www", while the stored path keeps its
// slash. The root has no such part and is labelled "/", and an empty location takes the server's
// name, "Web".
INSTANTIATE_TEST_SUITE_P(
    Folders, ServerFolderTest,
    testing::Values(ServerFolder{"root", "/", false, false, "/|/|~"},
                    ServerFolder{"trailingSlash", "/var/www/", false, false, "www|/var/www/|~"},
                    ServerFolder{"emptyLocation", "", false, false, "Web||~"},
                    ServerFolder{"leftShowsAServer", "/var/log", true, false, "log|/var/log|-"},
                    ServerFolder{"givenPaneIsTheLeftServer", "/etc", false, true, "etc|/etc|-"}),
    [](const testing::TestParamInfo<ServerFolder> &info) { return info.param.name; });

TEST_F(AppFavoritesTest, AServerFavouriteOfAPaneOnThisComputerDoesNothing)
{
    // A server is saved, so the missing favourite is not due to there being no profile.
    saved("Web");
    left().setLocation("/srv");
    // The request is passed over in silence: no message and no row.
    EXPECT_EQ(addServer(left()), std::nullopt);
    EXPECT_EQ(test::sqlite(home.database(), "SELECT count(*) FROM favorites;"), "0\n");
}

TEST_F(AppFavoritesTest, AWriteTheStoreRefusesIsReportedAndNothingIsListed)
{
    const ConnectionProfile gone = saved("Gone");
    showServer(right(), gone, "/var/www");
    // The server is removed behind the model's back: the favourite has no profile to belong to.
    ASSERT_TRUE(test::runSql(home.database(), "DELETE FROM profiles;"));

    const std::optional<QString> answer = addServer(right());
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->startsWith(QStringLiteral("The favourite could not be saved: ")))
        << answer->toStdString();
    // The text is longer than its fixed beginning, so some reason follows; its wording is left
    // open.
    EXPECT_GT(answer->size(), QStringLiteral("The favourite could not be saved: ").size());
    EXPECT_TRUE(model->profiles().favorites().empty());
    EXPECT_EQ(test::sqlite(home.database(), "SELECT count(*) FROM favorites;"), "0\n");
}

TEST_F(AppFavoritesTest, AFavouriteOfAServerNoLongerSavedOpensNothing)
{
    left().setLocation("/srv");
    // Both ids are fresh random ones, so no saved profile can match.
    const FavoritePath orphan{Uuid::random(), Uuid::random(), "www", "/var/www", "/srv/site"};
    test::await(model->favorites().openServerFavorite(orphan));
    // The favourite also names a local folder, "/srv/site", but the left side does not go there
    // either: without the server nothing of the pair is opened.
    EXPECT_EQ(left().location(), "/srv");
    EXPECT_FALSE(right().isRemote());
}

TEST_F(AppFavoritesTest, TheHotlistOnAWindowAddsRemovesAndOpensThroughTheModel)
{
    // The folders have to exist, as the pane really navigates to them.
    for (const char *name : {"Projects", "Music"})
        std::filesystem::create_directories(home.home() / name);
    const std::string projects = (home.home() / "Projects").string();
    const std::string music = (home.home() / "Music").string();
    // The order matters: the pane ends in Music, which makes Projects the latest folder it has
    // left and so the first of its recent ones.
    test::await(left().navigation().navigate(projects));
    test::await(left().navigation().navigate(music));
    model->sides().setFocusedPaneIsLeft(true);
    QWidget window;
    window.resize(800, 600);
    window.show();
    MainWindowSheets sheets(sheetsModels(*model), window);
    // Sets the request and expects the sheet to be there as soon as the call returns. It gives
    // null if there is none, which callers check with ASSERT before they use the sheet. The wait
    // for an active window is needed because key presses and focus depend on it.
    const auto openHotlist = [&] {
        model->requests().setHotlistRequest(true);
        auto *sheet = qobject_cast<HotlistSheet *>(sheets.sheet());
        EXPECT_NE(sheet, nullptr);
        if (sheet) {
            sheet->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(sheet));
        }
        return sheet;
    };

    // Ctrl+= keeps the focused pane's folder, and a second time says it is kept already.
    HotlistSheet *sheet = openHotlist();
    ASSERT_NE(sheet, nullptr);
    // Nothing is kept yet, so the first row of the sheet is a recent folder.
    EXPECT_EQ(sheet->selection(), QString::fromStdString("recent-" + projects));
    QTest::keyClick(sheet->filterField(), Qt::Key_Equal, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->requests().hotlistRequest(); }, 5000))
        << "closing clears the request";
    // The folder of the pane is kept, Music, and not the selected row, Projects.
    EXPECT_EQ(model->favorites().localFavorites(), std::vector<std::string>{music});
    EXPECT_EQ(model->messages().operationFailure(), std::nullopt);
    sheet = openHotlist();
    ASSERT_NE(sheet, nullptr);
    sheet->addButton()->click();
    EXPECT_EQ(model->messages().operationFailure(),
              QString::fromStdString(music + " is already a local favourite."));
    model->messages().setMessage(AppMessage::operationFailure, std::nullopt);

    // Remove takes it out of the model and out of the open sheet.
    sheet = openHotlist();
    ASSERT_NE(sheet, nullptr);
    // The kept folder now comes before the recent ones and is therefore selected on opening.
    EXPECT_EQ(sheet->selection(), QString::fromStdString("local-" + music));
    sheet->removeButton()->click();
    EXPECT_TRUE(model->favorites().localFavorites().empty());
    // Removing the last entry leaves an empty list in the file, not a missing key.
    EXPECT_EQ(storedLocalFavorites(), "[]");
    // One header and two folders make the three lines.
    EXPECT_EQ(sheet->list()->count(), 3) << "the recent folders' section is left: Projects and the home";
    EXPECT_EQ(sheets.sheet(), sheet) << "the sheet stays open";

    // Return opens the recent folder in the focused pane.
    QTest::keyClick(sheet->filterField(), Qt::Key_Return);
    // The removed favourite was still the selection and no longer listed, in which case Return
    // opens the first row, here Projects.
    EXPECT_FALSE(model->requests().hotlistRequest());
    // The sheet closes at once, but the pane lists the folder in the background, so its location
    // is waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return left().location() == projects; }, 10000));
}

} // namespace
} // namespace corvane
