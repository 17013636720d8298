/*
 * Checks what an application model sets up when it is built, what waits for its start, and what
 * one run hands on to the next. Building it alone opens the database, tightens the folders and
 * gives the sides their tabs; loading the layouts, listing the tabs and publishing the model for
 * automation happen in start. Many tests prepare the private home first, with settings, a database
 * file or folder modes, and build the model afterwards, since it reads them as it is made. Tests
 * of a later run destroy the first model before they build the second, so what the second knows
 * came from disk.
 */
#include "Corvane/App/AppDatabase.h"
#include "Corvane/App/AppModel.h"
#include "Corvane/Keyboard/ShortcutsModel.h"
#include "Corvane/Pane/PaneDisplay.h"
#include "Corvane/Pane/PaneEntries.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Pane/PaneTabsModel.h"
#include "Corvane/Panes/TabLayoutsController.h"
#include "Corvane/Preferences/Preferences.h"
#include "Corvane/Profiles/FavoritesController.h"
#include "Corvane/Profiles/ProfilesModel.h"
#include "Corvane/RemoteEdit/RemoteEditModel.h"
#include "Corvane/Shared/AppMessages.h"
#include "Corvane/Shared/AutomationModels.h"
#include "LocalFS/LocalFileService.h"
#include "Platform/UserDefaults.h"
#include "SQLiteStore/SchemaScripts.h"
#include "TransferCore/Profiles/ConnectionProfile.h"
#include "tests/Corvane/App/AppTestSupport.h"
#include "tests/Corvane/Connections/ConnectionTestSupport.h"
#include "tests/Corvane/FutureWaits.h"
#include "tests/Corvane/QtTestApplication.h"
#include "tests/support/CommandOutput.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QSignalSpy>
#include <QTest>

#include <filesystem>
#include <fstream>

namespace corvane {
namespace {

using test::AppHome;
using test::modeText;
using test::readFile;
using test::runSql;

// The tests build their models as locals or in local pointers, so a model is gone before the
// application and the home folder of the fixture are.
class AppModelTest : public ::testing::Test {
protected:
    AppHome home;
    test::TestApplication application;

    static void waitFor(const QFuture<void> &future)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }, 10000));
    }
};

TEST_F(AppModelTest, FreshStartMakesPrivateFoldersAndAnOwnerOnlyDatabase)
{
    AppModel model;
    EXPECT_EQ(model.messages().startupError(), std::nullopt);
    EXPECT_EQ(model.database().path, home.database());
    EXPECT_EQ(modeText(home.dataFolder()), "700");
    EXPECT_EQ(modeText(home.settingsFolder()), "700");
    EXPECT_EQ(modeText(home.database()), "600");
    // The stores hold the file open in WAL mode, so its companions are there and take its mode.
    EXPECT_EQ(modeText(home.database().string() + "-wal"), "600");
    EXPECT_EQ(modeText(home.database().string() + "-shm"), "600");
    EXPECT_EQ(modeText(home.dataFolder() / "RemoteEdits"), "700");
    // At this point the promise folder is only a path; building the model does not create it.
    EXPECT_FALSE(std::filesystem::exists(model.promiseDirectory()));
}

TEST_F(AppModelTest, LooseFoldersAreTightenedButAnExistingRemoteEditsFolderIsNot)
{
    std::filesystem::create_directories(home.dataFolder() / "RemoteEdits");
    std::filesystem::create_directories(home.settingsFolder());
    // The modes are set explicitly after the folders are made, so the process's umask has no say
    // in the starting point.
    for (const auto &folder : {home.dataFolder(), home.settingsFolder(), home.dataFolder() / "RemoteEdits"})
        std::filesystem::permissions(folder, std::filesystem::perms(0755));
    AppModel model;
    EXPECT_EQ(modeText(home.dataFolder()), "700");
    EXPECT_EQ(modeText(home.settingsFolder()), "700");
    // A RemoteEdits folder that the model makes gets 700, as in the test before, but one that it
    // finds keeps its mode.
    EXPECT_EQ(modeText(home.dataFolder() / "RemoteEdits"), "755");
}

struct UnusableDatabase {
    const char *name;
    // Puts a file at `path` that the stores must not open.
    std::function<void(const std::filesystem::path &path)> make;
};

class AppModelFallbackTest : public AppModelTest, public ::testing::WithParamInterface<UnusableDatabase> {};

TEST_P(AppModelFallbackTest, RunsOnATemporaryDatabaseAndLeavesTheFileAsItWas)
{
    GetParam().make(home.database());
    // The bytes are kept from before the model exists, so even a changed header or version number
    // would show in the final comparison.
    const std::string before = readFile(home.database());
    ASSERT_FALSE(before.empty());

    AppModel model;
    EXPECT_EQ(
        model.messages().startupError(),
        QStringLiteral("The saved settings could not be opened, so this session will not be remembered."));
    const auto &temporary = model.database().path;
    EXPECT_EQ(temporary.parent_path(), home.temporaryFolder());
    const std::string name = temporary.filename().string();
    EXPECT_TRUE(name.starts_with("corvane-session-") && name.ends_with(".sqlite")) << name;
    // Exactly 36 characters stand between the prefix of 16 and the suffix of 7, which makes 59 in
    // all.
    EXPECT_EQ(name.size(), std::string("corvane-session-").size() + 36 + std::string(".sqlite").size());
    EXPECT_EQ(modeText(temporary), "600");

    // The temporary database takes what the run stores.
    model.database().profiles->saveTabSet(
        TabSet{"Work", {SavedTab{"/tmp", TabLock::unlocked, std::nullopt}}, {}});
    EXPECT_EQ(model.database().profiles->loadTabSets().size(), 1U);
    // Compared after a layout was stored, so this also shows that the save went to the temporary
    // file and not to the one that was refused.
    EXPECT_EQ(readFile(home.database()), before);
}

// Three grounds for refusal: a file that is not SQLite, a sound database with somebody else's
// table, and one whose schema version is ahead of this program's.
INSTANTIATE_TEST_SUITE_P(
    Files, AppModelFallbackTest,
    ::testing::Values(
        UnusableDatabase{"garbage",
                         [](const auto &path) { test::writeFile(path, "not a database at all\n"); }},
        UnusableDatabase{"anotherProgramsDatabase",
                         [](const auto &path) {
                             // The file opens without trouble as SQLite, so being readable is not
                             // enough: the model has to notice that the tables are not its own.
                             ASSERT_TRUE(runSql(path, "CREATE TABLE notes(body TEXT); INSERT INTO notes "
                                                      "VALUES('mine');"));
                         }},
        UnusableDatabase{"newerSchema",
                         [](const auto &path) {
                             // The version is counted from the latest one, so the case stays one
                             // step ahead when the schema grows.
                             ASSERT_TRUE(runSql(path, "CREATE TABLE later(x); PRAGMA user_version = " +
                                                          std::to_string(latestSchemaVersion + 1) + ";"));
                         }}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(AppModelTest, NoDatabaseAtAllStopsTheProcess)
{
    test::writeFile(home.database(), "garbage");
    // A temporary folder that does not exist, so the fallback cannot be made either.
    test::EnvironmentOverride temporary("TMPDIR", (home.root() / "missing").string());
    // The child process inherits both overrides, so they must last until the command has ended.
    // The offscreen platform lets it run without a display.
    test::EnvironmentOverride platform("QT_QPA_PLATFORM", "offscreen");
    // The process is expected to end itself, so the real program is run as a child. In sh -c the
    // first argument after the script becomes $0, here the program's path, and 2>&1 joins its
    // error output to the text that is compared.
    const auto result = test::runCommand({"/bin/sh", "-c", "\"$0\" 2>&1", CORVANE_EXECUTABLE});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.standardOutput.find("no database could be opened, not even a temporary one\n"),
              std::string::npos)
        << result.standardOutput;
    EXPECT_EQ(readFile(home.database()), "garbage");
}

TEST_F(AppModelTest, ARunRemembersWhatTheLastOneSaved)
{
    {
        // The first model ends with this scope, so the second opens the database after it was
        // closed.
        AppModel first;
        first.database().profiles->saveTabSet(
            TabSet{"Photos", {SavedTab{home.home().string(), TabLock::unlocked, std::nullopt}}, {}});
    }
    AppModel second;
    EXPECT_EQ(second.messages().startupError(), std::nullopt);
    // The layout is in the database already, but the list stays empty until start loads it.
    EXPECT_TRUE(second.tabLayouts().tabSets().empty());
    waitFor(second.start());
    ASSERT_EQ(second.tabLayouts().tabSets().size(), 1U);
    EXPECT_EQ(second.tabLayouts().tabSets().front().name, "Photos");
}

TEST_F(AppModelTest, UnreadableTabLayoutsLoadAsNoneWithoutAMessage)
{
    {
        // Building a model once is enough to create the database with its tables; one of them is
        // then taken away.
        AppModel first;
    }
    ASSERT_TRUE(runSql(home.database(), "DROP TABLE tab_sets;"));
    AppModel model;
    // Opening the database did not bring the table back. So the empty list after start comes from
    // a failed read that was passed over in silence, not from a table without rows.
    ASSERT_THROW(model.database().profiles->loadTabSets(), std::exception);
    waitFor(model.start());
    EXPECT_TRUE(model.tabLayouts().tabSets().empty());
    EXPECT_EQ(model.messages().notice(), std::nullopt);
    EXPECT_EQ(model.messages().operationFailure(), std::nullopt);
}

TEST_F(AppModelTest, StartRunsOnceAndPublishesTheModel)
{
    auto model = std::make_unique<AppModel>();
    const auto promises = model->promiseDirectory();
    // Plays a file that an earlier run left behind, for start to clear away.
    test::writeFile(promises / "dragged" / "file.txt", "left over");
    EXPECT_EQ(model->automationModels(), nullptr);

    QSignalSpy changes(model.get(), &AppModel::changed);
    const QFuture<void> first = model->start();
    // Called while the first start may still be under way. It returns a finished future and does
    // no work, so only the first future tells when the start is complete.
    const QFuture<void> second = model->start();
    EXPECT_TRUE(model->didStart());
    EXPECT_TRUE(second.isFinished());
    // The models are published before start returns, without waiting for its future.
    const AutomationModels *published = model->automationModels();
    ASSERT_NE(published, nullptr);
    EXPECT_EQ(published->owner.data(), model.get());
    EXPECT_EQ(&published->profiles, &model->profiles());
    EXPECT_EQ(&published->transfers, &model->transfers());
    waitFor(first);
    waitFor(model->start());
    // The model reports other fields through the same signal, so only those for didStart are
    // counted: one, although start was called three times.
    EXPECT_EQ(std::count_if(changes.begin(), changes.end(),
                            [](const QList<QVariant> &arguments) {
                                return arguments.at(0).value<AppModel::Field>() == AppModel::Field::didStart;
                            }),
              1);
    EXPECT_EQ(model->shortcuts().preferences(), &model->preferences());
    // The leftovers may still be there when the start is finished, so their removal is polled for
    // instead of checked at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !std::filesystem::exists(promises); }));
}

TEST_F(AppModelTest, LocalFavoritesAreReadOnlyWhenEveryElementIsAText)
{
    {
        UserDefaults settings;
        settings.set(FavoritesController::localFavoritesKey,
                     UserDefaults::Value::array({"/srv/a", "/srv/b"}));
    }
    {
        AppModel model;
        EXPECT_EQ(model.favorites().localFavorites(), (std::vector<std::string>{"/srv/a", "/srv/b"}));
        // One number among the texts spoils the whole array: the next model has no favorites at
        // all, not even /srv/a.
        model.settings().set(FavoritesController::localFavoritesKey,
                             UserDefaults::Value::array({"/srv/a", 3}));
    }
    AppModel model;
    EXPECT_TRUE(model.favorites().localFavorites().empty());
}

TEST_F(AppModelTest, RestoresTheSavedRemoteEditsOfItsFolderAtStart)
{
    const std::filesystem::path serverFolder = home.root() / "server";
    test::writeFile(serverFolder / "notes.txt", "notes");
    auto model = std::make_unique<AppModel>();
    EXPECT_EQ(model->remoteEdits().workspace().root, (home.dataFolder() / "RemoteEdits").string());
    // 104,857,600 bytes are 100 × 1024 × 1024.
    EXPECT_EQ(model->remoteEdits().workspace().maximumBytes, 104'857'600);
    const ConnectionProfile profile =
        test::serverProfile("Test server", Endpoint{"127.0.0.1", 22, TransferProtocol::sftp}, "me");
    // Saved so that the next run finds the profile whose id the edit session carries.
    ASSERT_TRUE(test::awaitedValue(model->profiles().save(profile, std::nullopt)));
    // The local file service is passed for both services that the session needs, so the file comes
    // from a folder and no server is contacted.
    LocalFileService local;
    const RemoteEditSession session = model->remoteEdits().workspace().start(
        profile.id(), (serverFolder / "notes.txt").string(), local, local, {});
    // Changes the working copy after the session was made, so it differs from what was fetched.
    // The stream is a temporary, closed at the end of the statement, so the text is on disk before
    // the model goes.
    std::ofstream(session.workingPath, std::ios::binary | std::ios::app) << " edited";
    model.reset();

    model = std::make_unique<AppModel>();
    waitFor(model->start());
    ASSERT_EQ(model->remoteEdits().items().size(), 1u);
    EXPECT_EQ(model->remoteEdits().items().front()->session(), session);
    // The second model was told nothing of the edit: it finds the session in its folder and sees
    // that the copy holds changes not yet sent.
    EXPECT_EQ(model->remoteEdits().items().front()->status().kind, RemoteEditStatus::Kind::unsent);
    EXPECT_TRUE(model->remoteEdits().isShowing());
}

} // namespace
} // namespace corvane

namespace corvane {
namespace {

class AppModelSidesTest : public AppModelTest {
protected:
    // Folders a, b and c under the home folder, each holding one file, and a hidden one in a.
    void SetUp() override
    {
        for (const char *name : {"a", "b", "c"})
            test::writeFile(home.home() / name / (std::string(name) + ".txt"), name);
        test::writeFile(home.home() / "a" / ".hidden", "h");
    }
    // Stores the full paths under a side's key. It must be called before the model is built,
    // because the sides read their tabs then.
    void saveTabs(std::string_view key, const std::vector<std::string> &names)
    {
        UserDefaults settings;
        auto folders = UserDefaults::Value::array();
        for (const auto &name : names)
            folders.push_back((home.home() / name).string());
        settings.set(key, folders);
    }
};

TEST_F(AppModelSidesTest, WithNothingSavedEachSideHasOneTabAtHome)
{
    AppModel model;
    for (PaneTabsModel *side : {&model.sides().left(), &model.sides().right()}) {
        ASSERT_EQ(side->count(), 1U);
        EXPECT_EQ(side->currentTab().location(), home.home().string());
        // Without start nothing is listed, so a new tab stays in the loading state.
        EXPECT_EQ(side->currentTab().entries().content().kind, PaneContent::Kind::loading);
    }
}

TEST_F(AppModelSidesTest, StartListsEveryTabLeftSideFirstInTabOrderWithHiddenFilesAsSet)
{
    saveTabs(AppModel::leftTabsKey, {"b", "a"});
    saveTabs(AppModel::rightTabsKey, {"c", "a"});
    {
        UserDefaults settings;
        settings.setBool(PreferenceKeys::showsHiddenFiles, true);
    }
    AppModel model;
    std::vector<std::string> listed;
    for (PaneTabsModel *side : {&model.sides().left(), &model.sides().right()}) {
        EXPECT_EQ(side->currentIndex(), 0);
        for (std::size_t index = 0; index < side->count(); ++index) {
            PaneModel &pane = side->tab(index);
            // The side and the index are captured by value because the loops change them; the
            // handler runs later, during start.
            QObject::connect(&pane, &PaneModel::changed, &model, [&, side, index](PaneModel::Field field) {
                if (field != PaneModel::Field::content)
                    return;
                // A change of content is also reported when loading begins. Only the arrival of a
                // result is written down, so a tab appears once for each listing.
                if (pane.entries().content().kind != PaneContent::Kind::loading)
                    listed.push_back(side->storageKey() + "[" + std::to_string(index) + "]");
            });
        }
    }
    waitFor(model.start());
    // The tabs are listed one after another and not just as they finish: both left tabs come
    // first, then both right ones.
    EXPECT_EQ(listed, (std::vector<std::string>{"pane.left.tabs[0]", "pane.left.tabs[1]",
                                                "pane.right.tabs[0]", "pane.right.tabs[1]"}));
    // This tab is not the selected one, so the setting reaches the tabs in the background as well;
    // the tab opened next shows that it holds for later ones too.
    EXPECT_TRUE(model.sides().right().tab(1).display().showsHiddenFiles());
    waitFor(model.sides().left().newTab());
    EXPECT_TRUE(model.sides().left().currentTab().display().showsHiddenFiles());
}

TEST_F(AppModelSidesTest, FocusAndThePaneAccessorsFollowTheSides)
{
    saveTabs(AppModel::leftTabsKey, {"a", "b"});
    saveTabs(AppModel::rightTabsKey, {"c"});
    AppModel model;
    PaneModel &left = model.sides().left().currentTab();
    PaneModel &notCurrent = model.sides().left().tab(1);
    PaneModel &right = model.sides().right().currentTab();
    EXPECT_EQ(&model.sides().focusedPane(), &left);
    EXPECT_EQ(&model.sides().otherPane(), &right);
    EXPECT_EQ(&model.sides().paneOpposite(left), &right);
    EXPECT_EQ(&model.sides().paneOpposite(right), &left);
    // A left tab that is not selected is treated like a pane of the right side: its opposite is
    // the left side's selected tab.
    EXPECT_EQ(&model.sides().paneOpposite(notCurrent), &left);

    QSignalSpy changes(&model.sides(), &PaneSides::changed);
    model.sides().focus(right);
    model.sides().focus(right);
    EXPECT_FALSE(model.sides().focusedPaneIsLeft());
    // Focusing the pane that already has the focus reports nothing, so two calls give one signal.
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(&model.sides().focusedTabs(), &model.sides().right());
    EXPECT_EQ(&model.sides().otherPane(), &left);
    model.sides().focus(notCurrent); // not the left side's selected tab: the right side keeps the focus
    EXPECT_FALSE(model.sides().focusedPaneIsLeft());
    model.sides().focus(left);
    EXPECT_TRUE(model.sides().focusedPaneIsLeft());

    model.sides().left().closeTab(0);
    // Tab a was focused and is now closed. The focus stays on the left side and passes to the tab
    // that is selected there next, b.
    EXPECT_EQ(&model.sides().focusedPane(), &model.sides().left().currentTab());
    EXPECT_EQ(model.sides().focusedPane().location(), (home.home() / "b").string());
}

} // namespace
} // namespace corvane
