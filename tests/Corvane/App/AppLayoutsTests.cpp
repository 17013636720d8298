/*
 * Drives tab layouts, the marking of listed names and the opening of folders and volumes through a
 * started application model. The fixture writes its folders and the saved tabs first, then builds
 * the model and waits for its start, because the sides take their tabs from those settings. A
 * saved layout is checked from several angles: the rows that the sqlite3 tool finds in the
 * database file, the list that the controller holds, and the notice or failure among the messages.
 * The remaining tests act on whichever side has the focus and compare its tabs, marks or chosen
 * folder.
 */
#include "Corvane/App/AppDatabase.h"
#include "Corvane/App/AppModel.h"
#include "Corvane/Pane/PaneEntries.h"
#include "Corvane/Pane/PaneMarks.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Pane/PaneSelection.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Pane/PaneTabState.h"
#include "Corvane/Pane/PaneTabsModel.h"
#include "Corvane/Panes/TabLayoutsController.h"
#include "Corvane/Shared/AppMessages.h"
#include "Corvane/Volumes/PanePlacesController.h"
#include "Corvane/Volumes/VolumesModel.h"
#include "Platform/UserDefaults.h"
#include "tests/Corvane/App/AppTestSupport.h"
#include "tests/Corvane/FutureWaits.h"
#include "tests/Corvane/QtTestApplication.h"
#include "tests/SQLiteStore/SqliteCli.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QSignalSpy>
#include <QTest>

namespace corvane {
namespace {

// An application model in a private home whose sides start as saved in the settings: the left side on the
// folders a, b and c, the right side on c. Folder b holds a subfolder; folder c holds four files.
class AppLayoutsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char *name : {"apple.txt", "banana.txt", "cherry.txt", "date.txt"})
            test::writeFile(folder("c") / name, name);
        test::writeFile(folder("a") / "a.txt", "a");
        test::writeFile(folder("b") / "sub" / "b.txt", "b");
        {
            // The inner scope ends this settings object before the model is built, so the tabs are
            // already stored when the sides read them.
            UserDefaults settings;
            settings.set(AppModel::leftTabsKey, folders({"a", "b", "c"}));
            settings.set(AppModel::rightTabsKey, folders({"c"}));
        }
        model = std::make_unique<AppModel>();
        waitFor(model->start());
    }

    std::filesystem::path folder(const std::string &name) const { return home.home() / name; }
    std::string path(const std::string &name) const { return folder(name).string(); }
    UserDefaults::Value folders(const std::vector<std::string> &names) const
    {
        auto array = UserDefaults::Value::array();
        for (const auto &name : names)
            array.push_back(path(name));
        return array;
    }

    // Runs the event loop for up to ten seconds until the future is done. A failed ASSERT returns
    // from this helper only, so the calling test goes on to its next line.
    static void waitFor(const QFuture<void> &future)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }, 10000));
    }

    // The rows of the layout `name` as the sqlite3 tool reads them: side, position, location, lock.
    std::string storedRows(const std::string &name) const
    {
        // The tool joins columns with a bar and prints NULL as nothing, so a tab without a profile
        // ends in a bare bar, as in "left|0|...|unlocked|". Left rows sort before right ones. The
        // name goes into the SQL as it stands, so it must hold no single quote.
        return test::sqliteCli(model->database().path,
                               "SELECT side, position, location, lock, profile_id FROM "
                               "tab_sets WHERE name = '" +
                                   name + "' ORDER BY side, position");
    }

    static QString saved(const QString &name) { return QStringLiteral("Tab layout “%1” saved.").arg(name); }

    // Members are destroyed in reverse order: the model goes first, then the application, and the
    // home folder last.
    test::AppHome home;
    test::TestApplication application;
    std::unique_ptr<AppModel> model;
};

TEST_F(AppLayoutsTest, SavesBothSidesInTabOrderUnderTheTrimmedName)
{
    // The middle tab is locked but allowed to wander, and wanders into a subfolder.
    PaneModel &wanderer = model->sides().left().tab(1);
    // The lock is set while the tab is still at b. That makes b the folder the layout must hold,
    // so the row left|1 below names b and not b/sub, where the pane is by then.
    wanderer.tabState().setLock(TabLock::lockedAllowingChanges);
    waitFor(wanderer.navigation().navigate(path("b") + "/sub"));
    ASSERT_EQ(wanderer.location(), path("b") + "/sub");

    // The name is padded with a line separator, U+2028, besides the ASCII blanks, so trimming has
    // to know Unicode white space.
    waitFor(model->tabLayouts().saveTabSet(" \t Work \u2028\n"));
    EXPECT_EQ(storedRows("Work"), "left|0|" + path("a") + "|unlocked|\n" +                  //
                                      "left|1|" + path("b") + "|lockedAllowingChanges|\n" + //
                                      "left|2|" + path("c") + "|unlocked|\n" +              //
                                      "right|0|" + path("c") + "|unlocked|");
    EXPECT_EQ(model->messages().notice(), saved("Work"));
    EXPECT_EQ(model->messages().operationFailure(), std::nullopt);
    ASSERT_EQ(model->tabLayouts().tabSets().size(), 1U);
    EXPECT_EQ(model->tabLayouts().tabSets().front(), model->database().profiles->loadTabSets().front());
    // Saving changes no tab.
    EXPECT_EQ(model->sides().left().count(), 3U);
    EXPECT_EQ(wanderer.location(), path("b") + "/sub");
}

TEST_F(AppLayoutsTest, SavingANameAgainReplacesItsLayout)
{
    waitFor(model->tabLayouts().saveTabSet("Work"));
    waitFor(model->tabLayouts().saveTabSet("Other"));
    model->sides().left().closeTab(0);
    // The first close moved b to index 0, so this one removes b and leaves c alone on the left.
    model->sides().left().closeTab(0);
    waitFor(model->tabLayouts().saveTabSet("Work"));

    // Other keeps three left tabs and one right, 4 rows. Work now has one on each side, 2 rows; if
    // saving only added rows, it would show 4 + 2 = 6.
    EXPECT_EQ(test::sqliteCli(model->database().path, "SELECT name, count(*) FROM tab_sets GROUP BY name"),
              "Other|4\nWork|2");
    EXPECT_EQ(storedRows("Work"), "left|0|" + path("c") + "|unlocked|\nright|0|" + path("c") + "|unlocked|");
    ASSERT_EQ(model->tabLayouts().tabSets().size(), 2U);
    EXPECT_EQ(model->tabLayouts().tabSets()[0].name, "Other");
    EXPECT_EQ(model->tabLayouts().tabSets()[1].left.size(), 1U);
}

TEST_F(AppLayoutsTest, SavesAskedForBackToBackReachTheStoreInTheirOrder)
{
    // The tabs are read when each save is asked for, so the two saves hold different layouts.
    const QFuture<void> first = model->tabLayouts().saveTabSet("Work");
    model->sides().left().closeTab(0);
    const QFuture<void> second = model->tabLayouts().saveTabSet("Work");
    waitFor(second);
    // Only the second save was waited for, so this shows that it cannot finish ahead of the first.
    // Had the first been written last, the rows below would have three left tabs instead of two.
    EXPECT_TRUE(first.isFinished());
    EXPECT_EQ(storedRows("Work"), "left|0|" + path("b") + "|unlocked|\nleft|1|" + path("c") +
                                      "|unlocked|\nright|0|" + path("c") + "|unlocked|");
    ASSERT_EQ(model->tabLayouts().tabSets().size(), 1U);
    EXPECT_EQ(model->tabLayouts().tabSets().front().left.size(), 2U);
}

TEST_F(AppLayoutsTest, ABlankNameSavesNothingAndSaysNothing)
{
    QSignalSpy changes(&model->tabLayouts(), &TabLayoutsController::tabSetsChanged);
    // U+3000, the ideographic space, counts as blank too. The future is finished on return, so no
    // save was queued.
    const QFuture<void> save = model->tabLayouts().saveTabSet(" \n\t\u3000\r\n");
    EXPECT_TRUE(save.isFinished());
    // Work still under way could change the list or the table later, so it has to settle before
    // the checks that nothing happened.
    ASSERT_TRUE(test::backgroundWorkSettled());
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(test::sqliteCli(model->database().path, "SELECT count(*) FROM tab_sets"), "0");
}

TEST_F(AppLayoutsTest, AFailedSaveShowsTheStoresTextAndKeepsTheList)
{
    waitFor(model->tabLayouts().saveTabSet("Work"));
    const std::vector<TabSet> before = model->tabLayouts().tabSets();
    // The trigger aborts each insert with a known text, which lets the test recognise the store's
    // own words in the failure message.
    ASSERT_TRUE(test::runSql(model->database().path, "CREATE TRIGGER refuse BEFORE INSERT ON tab_sets BEGIN "
                                                     "SELECT RAISE(ABORT, 'layouts are frozen'); END;"));
    // The first save left its notice behind. Without clearing it, the later check for no notice
    // would meet the old one.
    model->messages().setMessage(AppMessage::notice, std::nullopt);

    waitFor(model->tabLayouts().saveTabSet("Home"));
    ASSERT_TRUE(model->messages().operationFailure().has_value());
    EXPECT_TRUE(model->messages().operationFailure()->contains(QStringLiteral("layouts are frozen")))
        << model->messages().operationFailure()->toStdString();
    EXPECT_EQ(model->messages().notice(), std::nullopt);
    EXPECT_EQ(model->tabLayouts().tabSets(), before);
    EXPECT_EQ(test::sqliteCli(model->database().path, "SELECT DISTINCT name FROM tab_sets"), "Work");
}

TEST_F(AppLayoutsTest, AFailedReloadEmptiesTheListButTheLayoutIsSavedAndReported)
{
    waitFor(model->tabLayouts().saveTabSet("Work"));
    ASSERT_FALSE(model->tabLayouts().tabSets().empty());
    // Layouts are written as before, but read back with a row whose folder is missing.
    ASSERT_TRUE(test::runSql(
        model->database().path,
        "ALTER TABLE tab_sets RENAME TO tab_rows;"
        "CREATE VIEW tab_sets AS SELECT * FROM tab_rows UNION ALL "
        "SELECT 'Broken', 'left', 0, NULL, 'unlocked', NULL;"
        "CREATE TRIGGER tab_sets_insert INSTEAD OF INSERT ON tab_sets BEGIN INSERT INTO tab_rows VALUES "
        "(NEW.name, NEW.side, NEW.position, NEW.location, NEW.lock, NEW.profile_id); END;"
        "CREATE TRIGGER tab_sets_delete INSTEAD OF DELETE ON tab_sets BEGIN "
        "DELETE FROM tab_rows WHERE name = OLD.name; END;"));
    // Makes sure the setup works: the view adds a left tab whose location is NULL, so reading
    // throws, while the INSTEAD OF triggers pass inserts and deletes on to tab_rows.
    ASSERT_THROW(model->database().profiles->loadTabSets(), std::exception);

    waitFor(model->tabLayouts().saveTabSet("Home"));
    // The list held Work before, so a failed reload drops what was known instead of keeping it,
    // unlike a failed save.
    EXPECT_TRUE(model->tabLayouts().tabSets().empty());
    EXPECT_EQ(model->messages().notice(), saved("Home"));
    EXPECT_EQ(model->messages().operationFailure(), std::nullopt);
    EXPECT_EQ(storedRows("Home").substr(0, 7), "left|0|");
}

// One row of the table below. The text holds one name per line, and the notice is the whole
// message expected. It must begin with the number of marked items, because the test reads the
// expected count from its first word.
struct ListedNamesCase {
    const char *name;
    std::string text;
    QString notice;
};

class AppListedNamesTest : public AppLayoutsTest, public ::testing::WithParamInterface<ListedNamesCase> {};

TEST_P(AppListedNamesTest, MarksTheListedNamesAndSaysWhatIsMissing)
{
    // The focused pane shows c with every entry marked beforehand.
    model->sides().focus(model->sides().right().currentTab());
    PaneModel &pane = model->sides().focusedPane();
    ASSERT_EQ(pane.location(), path("c"));
    pane.marks().selectAll();
    ASSERT_EQ(pane.selection().cursor().marks.size(), 4U);

    // All four entries are marked here, so the listed names must replace the marks; adding to them
    // would leave 4 in each case.
    model->panePlaces().selectListedNames(GetParam().text);
    EXPECT_EQ(model->messages().notice(), GetParam().notice);
    EXPECT_EQ(static_cast<qlonglong>(pane.selection().cursor().marks.size()),
              GetParam().notice.split(' ').front().toLongLong());
    EXPECT_EQ(model->sides().left().currentTab().selection().cursor().marks.size(), 0U);
}

// Blank lines and the white space around a name do not count. Missing names are sorted, and no
// more than three are named although the number covers them all: g, b, f, a, e, d and c give "7
// names" but list only a, b, c. In the second row five names are asked for, three are found, and
// mango comes before zebra.
INSTANTIATE_TEST_SUITE_P(
    Rows, AppListedNamesTest,
    ::testing::Values(ListedNamesCase{"allThere", "apple.txt\r\n  banana.txt \n", "2 items selected."},
                      ListedNamesCase{"twoOfFiveMissing", "cherry.txt\nzebra\n\napple.txt\nmango\ndate.txt",
                                      "3 items selected. 2 names are not in this folder: mango, zebra"},
                      ListedNamesCase{"sevenMissingNamesOnlyTheFirstThree", "g\nb\nf\napple.txt\na\ne\nd\nc",
                                      "1 item selected. 7 names are not in this folder: a, b, c"},
                      ListedNamesCase{"noNamesClearsTheEarlierMarks", "\n \t \n", "0 items selected."}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(AppLayoutsTest, AFolderOpensInANewTabOfTheFocusedSide)
{
    model->sides().focus(model->sides().right().currentTab());
    waitFor(model->panePlaces().openFolderInNewTab(path("b") + "/sub"));
    ASSERT_EQ(model->sides().right().count(), 2U);
    EXPECT_EQ(model->sides().right().currentIndex(), 1);
    EXPECT_EQ(model->sides().focusedPane().location(), path("b") + "/sub");
    EXPECT_EQ(model->sides().focusedPane().entries().content().kind, PaneContent::Kind::entries);
    EXPECT_EQ(model->sides().left().count(), 3U);
}

TEST_F(AppLayoutsTest, AVolumeOpensWhereTheOtherSideIsWhenItIsOnIt)
{
    // A reload of the machine's list is let through first, so that none lands after the list set here.
    VolumesModel &volumes = model->volumes();
    QSignalSpy reloaded(&volumes, &VolumesModel::reloaded);
    volumes.reload();
    ASSERT_TRUE(QTest::qWaitFor([&] { return reloaded.count() > 0; }, 10000));
    // The test folders lie below both paths, since everything is below "/". The deeper volume,
    // data, has to be taken as the one that holds them.
    const MountedVolume root{"/", "root", "/", std::nullopt, std::nullopt, false, false};
    const MountedVolume data{
        home.root().string(), "data", home.root().string(), std::nullopt, std::nullopt, false, false};
    volumes.setVolumes({root, data});

    PaneModel &right = model->sides().right().currentTab();
    // The right pane is at c and the left one at a, which is on data, so a is the folder to open.
    EXPECT_EQ(model->panePlaces().folderToOpenOnVolume(data, right), path("a"));
    // Folder a belongs to data and not to root, so the other side gives no hint and root opens at
    // its own path.
    EXPECT_EQ(model->panePlaces().folderToOpenOnVolume(root, right), "/");
    // Both sides at the same folder: the volume's own path.
    waitFor(right.navigation().navigate(path("a")));
    EXPECT_EQ(model->panePlaces().folderToOpenOnVolume(data, right), home.root().string());
}

} // namespace
} // namespace corvane
