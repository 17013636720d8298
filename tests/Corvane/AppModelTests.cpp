/*
 * Builds the application model in a private home and checks what it leaves on disk and what it
 * announces. Some tests follow the database file: made with owner-only modes, set aside for a
 * temporary one when it cannot be used, and read again by the next run. Others follow the model in
 * memory: a start that runs once, messages and favorites. The constructor opens the database, so a
 * test that needs a damaged or foreign file prepares it first. Saved tab sets reach the model only
 * through start(), whose future has to finish before they are looked at.
 */
#include "AppTestSupport.h"
#include "Corvane/AppModel.h"
#include "QtTestApplication.h"
#include "SQLiteStore/SchemaScripts.h"
#include "tests/support/CommandOutput.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

namespace corvane {
namespace {

using test::AppHome;
using test::fileBytes;
using test::modeText;
using test::runSql;

// The home is built before the application and outlives it. Models are local to the test bodies,
// so they are gone before either.
class AppModelTest : public ::testing::Test {
protected:
    AppHome home;
    test::TestApplication application;

    // Keeps the Qt event loop running while it waits, so work that the start hands back to this
    // thread can complete.
    static void waitFor(const QFuture<void> &future) { QTRY_VERIFY_WITH_TIMEOUT(future.isFinished(), 10000); }
};

TEST_F(AppModelTest, FreshStartMakesPrivateFoldersAndAnOwnerOnlyDatabase)
{
    AppModel model;
    EXPECT_EQ(model.startupError(), std::nullopt);
    EXPECT_EQ(model.database().path, home.database());
    EXPECT_EQ(modeText(home.dataFolder()), "700");
    EXPECT_EQ(modeText(home.settingsFolder()), "700");
    EXPECT_EQ(modeText(home.database()), "600");
    // The stores hold the file open in WAL mode, so its companions are there and take its mode.
    EXPECT_EQ(modeText(home.database().string() + "-wal"), "600");
    EXPECT_EQ(modeText(home.database().string() + "-shm"), "600");
    EXPECT_EQ(modeText(home.dataFolder() / "RemoteEdits"), "700");
    // The path is known from construction on, but the constructor makes nothing there.
    EXPECT_FALSE(std::filesystem::exists(model.promiseDirectory()));
}

// RemoteEdits keeps its 755 here, so the 700 seen after a fresh start comes from creating the
// folder, not from tightening it on every run.
TEST_F(AppModelTest, LooseFoldersAreTightenedButAnExistingRemoteEditsFolderIsNot)
{
    std::filesystem::create_directories(home.dataFolder() / "RemoteEdits");
    std::filesystem::create_directories(home.settingsFolder());
    // Set outright because create_directories applies the umask: under a strict one the folders
    // could start at 700 and the checks would prove nothing.
    for (const auto &folder : {home.dataFolder(), home.settingsFolder(), home.dataFolder() / "RemoteEdits"})
        std::filesystem::permissions(folder, std::filesystem::perms(0755));
    AppModel model;
    EXPECT_EQ(modeText(home.dataFolder()), "700");
    EXPECT_EQ(modeText(home.settingsFolder()), "700");
    EXPECT_EQ(modeText(home.dataFolder() / "RemoteEdits"), "755");
}

// One kind of file the model must refuse. The name becomes part of the test's name, so it may hold
// only letters, digits and underscores.
struct UnusableDatabase {
    const char *name;
    // Puts a file at `path` that the stores must not open.
    std::function<void(const std::filesystem::path &path)> make;
};

class AppModelFallbackTest : public AppModelTest, public ::testing::WithParamInterface<UnusableDatabase> {};

TEST_P(AppModelFallbackTest, RunsOnATemporaryDatabaseAndLeavesTheFileAsItWas)
{
    GetParam().make(home.database());
    const std::string before = fileBytes(home.database());
    // Guards the comparison at the end, which would prove little if the case had written nothing.
    ASSERT_FALSE(before.empty());

    AppModel model;
    EXPECT_EQ(
        model.startupError(),
        QStringLiteral("The saved settings could not be opened, so this session will not be remembered."));
    const auto &temporary = model.database().path;
    EXPECT_EQ(temporary.parent_path(), home.temporaryFolder());
    const std::string name = temporary.filename().string();
    EXPECT_TRUE(name.starts_with("corvane-session-") && name.ends_with(".sqlite")) << name;
    // The prefix has 16 characters and the suffix 7, so the name must be 59 long. What the 36
    // between them say is not checked.
    EXPECT_EQ(name.size(), std::string("corvane-session-").size() + 36 + std::string(".sqlite").size());
    EXPECT_EQ(modeText(temporary), "600");

    // The temporary database takes what the run stores.
    model.database().profiles->saveTabSet(
        TabSet{"Work", {SavedTab{"/tmp", TabLock::unlocked, std::nullopt}}, {}});
    EXPECT_EQ(model.database().profiles->loadTabSets().size(), 1U);
    // Compared after the save as well, so a store that wrote to the refused file would be caught.
    EXPECT_EQ(fileBytes(home.database()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Files, AppModelFallbackTest,
    ::testing::Values(
        UnusableDatabase{"garbage",
                         [](const auto &path) { test::writeFile(path, "not a database at all\n"); }},
        UnusableDatabase{"anotherProgramsDatabase",
                         [](const auto &path) {
                             // A sound SQLite file with user_version at its default of 0: neither
                             // damaged nor too new, only filled with someone else's table.
                             ASSERT_TRUE(runSql(path, "CREATE TABLE notes(body TEXT); INSERT INTO notes "
                                                      "VALUES('mine');"));
                         }},
        UnusableDatabase{"newerSchema",
                         [](const auto &path) {
                             // Counted from the constant, so the file stays one version ahead when
                             // the schema gains a step.
                             ASSERT_TRUE(runSql(path, "CREATE TABLE later(x); PRAGMA user_version = " +
                                                          std::to_string(latestSchemaVersion + 1) + ";"));
                         }}),
    [](const auto &info) { return std::string(info.param.name); });

// The failure ends the process, so the built executable runs as a child; a model made here would
// take the test program down with it.
TEST_F(AppModelTest, NoDatabaseAtAllStopsTheProcess)
{
    test::writeFile(home.database(), "garbage");
    // A temporary folder that does not exist, so the fallback cannot be made either.
    test::EnvironmentOverride temporary("TMPDIR", (home.root() / "missing").string());
    // Qt's offscreen platform needs no display, so the child can get as far as the database on a
    // machine without a screen.
    test::EnvironmentOverride platform("QT_QPA_PLATFORM", "offscreen");
    // The shell receives the executable's path as $0, which spares quoting it inside the script.
    // Standard error is folded into standard output, where the message is looked for.
    const auto result = test::runCommand({"/bin/sh", "-c", "\"$0\" 2>&1", CORVANE_EXECUTABLE});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.standardOutput.find("no database could be opened, not even a temporary one\n"),
              std::string::npos)
        << result.standardOutput;
    EXPECT_EQ(fileBytes(home.database()), "garbage");
}

TEST_F(AppModelTest, ARunRemembersWhatTheLastOneSaved)
{
    {
        // The block ends this model before the next one opens the same file, as quitting and
        // starting again would.
        AppModel first;
        first.database().profiles->saveTabSet(
            TabSet{"Photos", {SavedTab{home.home().string(), TabLock::unlocked, std::nullopt}}, {}});
    }
    AppModel second;
    EXPECT_EQ(second.startupError(), std::nullopt);
    EXPECT_TRUE(second.tabSets().empty());
    QSignalSpy changes(&second, &AppModel::changed);
    waitFor(second.start());
    ASSERT_EQ(second.tabSets().size(), 1U);
    EXPECT_EQ(second.tabSets().front().name, "Photos");
}

TEST_F(AppModelTest, UnreadableTabLayoutsLoadAsNoneWithoutAMessage)
{
    {
        // Made and dropped at once, just to leave a database with the full schema for the SQL
        // below to damage.
        AppModel first;
    }
    ASSERT_TRUE(runSql(home.database(), "DROP TABLE tab_sets;"));
    AppModel model;
    // Shows that the store does throw, so the empty list below means start() absorbed the error.
    ASSERT_THROW(model.database().profiles->loadTabSets(), std::exception);
    waitFor(model.start());
    EXPECT_TRUE(model.tabSets().empty());
    EXPECT_EQ(model.notice(), std::nullopt);
    EXPECT_EQ(model.operationFailure(), std::nullopt);
}

TEST_F(AppModelTest, StartRunsOnceAndPublishesTheModel)
{
    // Held by pointer so that the test can destroy it midway and see currentAppModel() become
    // null.
    auto model = std::make_unique<AppModel>();
    const auto promises = model->promiseDirectory();
    test::writeFile(promises / "dragged" / "file.txt", "left over");
    EXPECT_TRUE(currentAppModel().isNull());

    QSignalSpy changes(model.get(), &AppModel::changed);
    const QFuture<void> first = model->start();
    const QFuture<void> second = model->start();
    EXPECT_TRUE(model->didStart());
    // Only the first call's future follows the loading. A later call gets a finished one at once,
    // so it cannot be used to wait for the saved state.
    EXPECT_TRUE(second.isFinished());
    EXPECT_EQ(currentAppModel().data(), model.get());
    waitFor(first);
    waitFor(model->start());
    // Loading may announce other fields too, so only didStart is counted: one announcement for
    // three calls of start().
    EXPECT_EQ(std::count_if(changes.begin(), changes.end(),
                            [](const QList<QVariant> &arguments) {
                                return arguments.at(0).value<AppModel::Field>() == AppModel::Field::didStart;
                            }),
              1);
    EXPECT_EQ(model->shortcuts().preferences(), &model->preferences());
    // Polled, so the test does not depend on the removal being over when the start's future
    // finishes.
    QTRY_VERIFY(!std::filesystem::exists(promises));

    model.reset();
    EXPECT_TRUE(currentAppModel().isNull());
}

TEST_F(AppModelTest, AMessageNotifiesOnceAndShowsAgainAfterDismissal)
{
    AppModel model;
    QSignalSpy changes(&model, &AppModel::changed);
    const QString text = QStringLiteral("Nothing to compare here.");
    model.setMessage(AppModel::Message::notice, text);
    model.setMessage(AppModel::Message::notice, text);
    EXPECT_EQ(changes.count(), 1);
    model.setMessage(AppModel::Message::notice, std::nullopt);
    model.setMessage(AppModel::Message::notice, text);
    // The first text makes 1, its repeat adds none, clearing makes 2 and the same text again 3.
    EXPECT_EQ(changes.count(), 3);
    EXPECT_EQ(model.notice(), text);
    // Each field is its own: the failure leaves the notice as it is.
    model.setMessage(AppModel::Message::operationFailure, QStringLiteral("The copy failed."));
    EXPECT_EQ(changes.count(), 4);
    EXPECT_EQ(changes.last().at(0).value<AppModel::Field>(), AppModel::Field::operationFailure);
    EXPECT_EQ(model.notice(), text);
}

TEST_F(AppModelTest, LocalFavoritesAreReadOnlyWhenEveryElementIsAText)
{
    {
        UserDefaults settings;
        settings.set(AppModel::localFavoritesKey, UserDefaults::Value::array({"/srv/a", "/srv/b"}));
    }
    {
        AppModel model;
        EXPECT_EQ(model.localFavorites(), (std::vector<std::string>{"/srv/a", "/srv/b"}));
        model.settings().set(AppModel::localFavoritesKey, UserDefaults::Value::array({"/srv/a", 3}));
    }
    AppModel model;
    // The number 3 spoils the whole list: "/srv/a" is dropped with it instead of being kept alone.
    EXPECT_TRUE(model.localFavorites().empty());
}

} // namespace
} // namespace corvane
