#include "Corvane/App/AppDatabase.h"
#include "Corvane/App/AppMenus.h"
#include "Corvane/App/AppModel.h"
#include "Corvane/App/WindowModels.h"
#include "Corvane/MainWindow/MainWindowSheets.h"
#include "Corvane/Menus/MenuBar.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Pane/PaneTabsModel.h"
#include "Corvane/Panes/TabLayoutsController.h"
#include "Corvane/Shared/AppMessages.h"
#include "Corvane/Shared/WindowRequests.h"
#include "Corvane/Sheets/NameSheet.h"
#include "Corvane/Updates/UpdaterModel.h"
#include "Corvane/WhatsNew/WhatsNewModel.h"
#include "Platform/UserDefaults.h"
#include "tests/Corvane/App/AppTestSupport.h"
#include "tests/Corvane/Menus/MenuBarDump.h"
#include "tests/Corvane/QtTestApplication.h"
#include "tests/SQLiteStore/SqliteCli.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

namespace corvane {
namespace {

// A started application model on a real database, with its menu bar and the main window's sheets on a plain
// window. The left side shows folders a and b, the right side c.
class TabLayoutsMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char *name : {"a", "b", "c"})
            std::filesystem::create_directories(home.home() / name);
        {
            UserDefaults settings;
            settings.set(AppModel::leftTabsKey, folders({"a", "b"}));
            settings.set(AppModel::rightTabsKey, folders({"c"}));
            // This version ran here before: no release notes stand in front of the sheets.
            settings.setText(WhatsNewModel::lastSeenVersionKey, UpdaterModel::currentVersion());
        }
        model = std::make_unique<AppModel>();
        waitFor(model->start());
        bar = std::make_unique<MenuBar>(menuModels(*model));
        sheets = std::make_unique<MainWindowSheets>(sheetsModels(*model), window);
    }

    std::string path(const std::string &name) const { return (home.home() / name).string(); }
    UserDefaults::Value folders(const std::vector<std::string> &names) const
    {
        auto array = UserDefaults::Value::array();
        for (const auto &name : names)
            array.push_back(path(name));
        return array;
    }
    static void waitFor(const QFuture<void> &future)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }, 10000));
    }

    // The Tab Layouts submenu as it shows now.
    std::string layoutsMenu()
    {
        std::string out;
        test::dumpMenu(*test::menuAction(*bar, {"View", "Tab Layouts"})->menu(), 0, out);
        return out;
    }
    QAction *row(const std::vector<QString> &path)
    {
        std::vector<QString> full{"View", "Tab Layouts"};
        full.insert(full.end(), path.begin(), path.end());
        return test::menuAction(*bar, full);
    }

    // Chooses "Save These Tabs…" and confirms `name` in the sheet that opens; returns once the sheet has
    // gone (and with it the save was asked for).
    void confirmInTheSheet(const QString &name)
    {
        model->messages().setMessage(AppMessage::notice, std::nullopt);
        row({"Save These Tabs…"})->trigger();
        auto *sheet = qobject_cast<NameSheet *>(sheets->sheet());
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(std::string(sheets->sheetRow().value_or("")), "namingTabSet");
        sheet->nameEdit()->setText(name);
        sheet->confirmButton()->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return sheets->sheet() == nullptr; }, 10000));
        EXPECT_FALSE(model->requests().isNamingTabSet());
    }
    // As confirmInTheSheet, and waits for the save's notice.
    void saveThroughTheSheet(const QString &name)
    {
        confirmInTheSheet(name);
        ASSERT_TRUE(QTest::qWaitFor([&] { return model->messages().notice().has_value(); }, 10000));
    }

    std::string storedRows() const
    {
        return test::sqliteCli(
            model->database().path,
            "SELECT name, side, position, location FROM tab_sets ORDER BY name, side, position");
    }

    test::AppHome home;
    test::TestApplication application;
    QWidget window;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<MenuBar> bar;
    std::unique_ptr<MainWindowSheets> sheets;
};

TEST_F(TabLayoutsMenuTest, SavedReplacedOpenedAndRemovedOnTheDatabase)
{
    EXPECT_EQ(layoutsMenu(), "Save These Tabs…\n----\nNo layouts saved yet    [disabled]\n");

    saveThroughTheSheet("Work & Play");
    EXPECT_EQ(model->messages().notice(), QStringLiteral("Tab layout “Work & Play” saved."));
    EXPECT_EQ(storedRows(), "Work & Play|left|0|" + path("a") + "\nWork & Play|left|1|" + path("b") +
                                "\nWork & Play|right|0|" + path("c"));
    // The name shows as typed: its "&" is no mnemonic.
    EXPECT_EQ(layoutsMenu(), "Save These Tabs…\n----\nWork & Play\n----\nRemove >\n  Work & Play\n");
    EXPECT_EQ(row({"Work & Play"})->text(), "Work && Play");

    // Saved again under the same name with one tab less: one layout, the newer tabs.
    model->sides().left().closeTab(1);
    saveThroughTheSheet("Work & Play");
    EXPECT_EQ(storedRows(), "Work & Play|left|0|" + path("a") + "\nWork & Play|right|0|" + path("c"));
    EXPECT_EQ(layoutsMenu(), "Save These Tabs…\n----\nWork & Play\n----\nRemove >\n  Work & Play\n");

    // Opened: both sides take the layout's tabs.
    waitFor(model->sides().left().newTab());
    ASSERT_EQ(model->sides().left().count(), 2u);
    model->sides().setFocusedPaneIsLeft(false);
    row({"Work & Play"})->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->sides().left().count() == 1; }, 10000));
    EXPECT_EQ(model->sides().left().currentTab().location(), path("a"));
    EXPECT_EQ(model->sides().right().currentTab().location(), path("c"));

    row({"Remove", "Work & Play"})->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->tabLayouts().tabSets().empty(); }, 10000));
    EXPECT_EQ(storedRows(), "");
    EXPECT_EQ(layoutsMenu(), "Save These Tabs…\n----\nNo layouts saved yet    [disabled]\n");
    EXPECT_EQ(model->messages().operationFailure(), std::nullopt);
}

TEST_F(TabLayoutsMenuTest, ABlankNameSavesNothingAndSaysNothing)
{
    confirmInTheSheet("   ");
    EXPECT_EQ(storedRows(), "");
    EXPECT_EQ(model->messages().notice(), std::nullopt);
    EXPECT_TRUE(model->tabLayouts().tabSets().empty());
}

TEST_F(TabLayoutsMenuTest, TabsOfDeletedServersOpenOnThisComputerWithANotice)
{
    // Three tabs name two servers that are no longer saved, two of them the same one.
    const Uuid gone = Uuid::random();
    const Uuid alsoGone = Uuid::random();
    const TabSet set{"Servers",
                     {{"/srv/a", TabLock::unlocked, gone}, {path("a"), TabLock::unlocked, std::nullopt}},
                     {{"/srv/b", TabLock::locked, gone}, {"/srv/c", TabLock::unlocked, alsoGone}}};
    EXPECT_EQ(model->tabLayouts().tabsOnMissingServers(set), 3u);
    waitFor(model->tabLayouts().open(set));
    EXPECT_EQ(model->messages().notice(),
              QStringLiteral("3 tabs in “Servers” name a server that is no longer here; "
                             "they opened on this computer instead."));
    ASSERT_EQ(model->sides().left().count(), 2u);
    EXPECT_EQ(model->sides().left().tab(0).location(), home.home().string());
    EXPECT_FALSE(model->sides().left().tab(0).isRemote());

    model->messages().setMessage(AppMessage::notice, std::nullopt);
    waitFor(model->tabLayouts().open(TabSet{"Here", {{path("b"), TabLock::unlocked, std::nullopt}}, {}}));
    EXPECT_EQ(model->messages().notice(), std::nullopt);
    // A side with no tabs keeps one at the home folder.
    ASSERT_EQ(model->sides().right().count(), 1u);
    EXPECT_EQ(model->sides().right().currentTab().location(), home.home().string());
}

TEST_F(TabLayoutsMenuTest, ARemovalTheStoreRefusesIsShownAndTheListEmpties)
{
    saveThroughTheSheet("Kept");
    ASSERT_EQ(model->tabLayouts().tabSets().size(), 1u);
    test::sqliteCli(model->database().path, "DROP TABLE tab_sets");
    row({"Remove", "Kept"})->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->messages().operationFailure().has_value(); }, 10000));
    EXPECT_TRUE(model->tabLayouts().tabSets().empty());
    EXPECT_EQ(layoutsMenu(), "Save These Tabs…\n----\nNo layouts saved yet    [disabled]\n");
}

} // namespace
} // namespace corvane
