#include "Corvane/App/AppMenus.h"
#include "Corvane/App/AppModel.h"
#include "Corvane/Commands/CommandRegistry.h"
#include "Corvane/Keyboard/ShortcutsModel.h"
#include "Corvane/Menus/MenuBar.h"
#include "Corvane/Pane/PaneDisplay.h"
#include "Corvane/Pane/PaneEntries.h"
#include "Corvane/Pane/PaneFlatView.h"
#include "Corvane/Pane/PaneSelection.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Pane/PaneTabState.h"
#include "Corvane/Pane/PaneTabsModel.h"
#include "Corvane/Panes/PaneRefreshController.h"
#include "Corvane/Preferences/Preferences.h"
#include "Corvane/Shared/WindowRequests.h"
#include "tests/Corvane/App/AppTestSupport.h"
#include "tests/Corvane/FutureWaits.h"
#include "tests/Corvane/Menus/MenuBarDump.h"
#include "tests/Corvane/Pane/PaneRequestRecorder.h"
#include "tests/Corvane/QtTestApplication.h"
#include "tests/support/Fixtures.h"

#include <gtest/gtest.h>

#include <QMainWindow>
#include <QMenu>
#include <QTest>

#include <fstream>
#include <functional>

namespace corvane {
namespace {

// An application model in a private home, started, with both sides on the home folder, which holds a few
// files and folders; and its menu bar.
class MenuBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int index = 0; index < 30; ++index)
            test::writeFile(home.home() / ("file" + std::to_string(index) + ".txt"), "x");
        std::filesystem::create_directories(home.home() / "folder" / "inner");
        model = std::make_unique<AppModel>();
        waitFor(model->start());
        waitUntilListed(model->sides().left().currentTab());
        waitUntilListed(model->sides().right().currentTab());
        bar = std::make_unique<MenuBar>(menuModels(*model));
    }

    static void waitFor(const QFuture<void> &future)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }, 10000));
    }
    static void waitUntilListed(const PaneModel &pane)
    {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return pane.entries().content().kind == PaneContent::Kind::entries; }, 10000));
    }

    // The action at `path` of titles; fails the test when there is none.
    QAction &action(const std::vector<QString> &path)
    {
        QAction *found = test::menuAction(*bar, path);
        EXPECT_NE(found, nullptr) << path.back().toStdString();
        static QAction none;
        return found ? *found : none;
    }
    // The title of the row at `index` of the Panes menu as it shows now.
    QString panesRow(int index)
    {
        QMenu *panes = bar->menu(QStringLiteral("Panes"));
        emit panes->aboutToShow();
        return test::shownTitle(*panes->actions().at(index));
    }

    test::AppHome home;
    test::TestApplication application;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<MenuBar> bar;
};

// -- The whole bar against golden files --

struct GoldenCase {
    const char *name;
    // Changes the bindings or the settings after the bar is built, so the keys must follow.
    std::function<void(AppModel &)> change;
};

class MenuBarGoldenTest : public MenuBarTest, public ::testing::WithParamInterface<GoldenCase> {};

TEST_P(MenuBarGoldenTest, DumpEqualsTheGoldenFile)
{
    GetParam().change(*model);
    const std::string dump = test::dumpMenuBar(*bar);
    const std::string relative = std::string("menus/") + GetParam().name + ".txt";
    // CORVANE_UPDATE_GOLDEN=1 writes the dumps as the new golden files.
    if (qEnvironmentVariableIsSet("CORVANE_UPDATE_GOLDEN"))
        std::ofstream(test::fixturePath(relative), std::ios::binary) << dump;
    EXPECT_EQ(dump, test::readFixture(relative));
}

INSTANTIATE_TEST_SUITE_P(
    Bindings, MenuBarGoldenTest,
    ::testing::Values(
        GoldenCase{"totalCommander", [](AppModel &) {}},
        GoldenCase{
            "macOS",
            [](AppModel &model) { model.shortcuts().setBindings(BindingSet(BindingSet::Preset::macOS)); }},
        GoldenCase{"overrides",
                   [](AppModel &model) {
                       ShortcutsModel &shortcuts = model.shortcuts();
                       using enum KeyModifier;
                       // Unbound, a new key with a punctuation character, a plain letter (no key in a menu),
                       // switchPane away from Tab (which only the listing serves), and a function key with a
                       // modifier.
                       shortcuts.setBinding(std::nullopt, AppCommand::refresh);
                       shortcuts.setBinding(KeyBinding{"/", {command, option}}, AppCommand::newTab);
                       shortcuts.setBinding(KeyBinding{"q", {}}, AppCommand::quickView);
                       shortcuts.setBinding(KeyBinding{"s", {command, option}}, AppCommand::switchPane);
                       shortcuts.setBinding(KeyBinding{"f9", {shift}}, AppCommand::edit);
                   }},
        GoldenCase{"functionKeysOff",
                   [](AppModel &model) { model.preferences().browsing().setUsesFunctionKeys(false); }}),
    [](const auto &info) { return std::string(info.param.name); });

// -- Keys: shown in every row, each running its command once --

struct KeyCase {
    const char *name;
    // Changes the bindings after the bar is built.
    std::function<void(ShortcutsModel &)> change;
    QString shown;
    Qt::KeyboardModifiers pressed;
    bool monitorServes;
};

class MenuBarKeyTest : public MenuBarTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(MenuBarKeyTest, NewTabShowsItsKeyAndTheKeyOpensOneTab)
{
    GetParam().change(model->shortcuts());
    ASSERT_EQ(model->shortcuts().bindings().isMonitorRouted(AppCommand::newTab), GetParam().monitorServes);
    QAction &newTab = action({"View", "New Tab"});
    EXPECT_EQ(test::shownKey(newTab), GetParam().shown);
    EXPECT_EQ(newTab.shortcut().isEmpty(), GetParam().monitorServes) << "a key is served in one place only";

    // The bar in a main window, where a person presses the key.
    QMainWindow window;
    window.setMenuBar(bar.release());
    auto *central = new QWidget;
    central->setFocusPolicy(Qt::StrongFocus);
    window.setCentralWidget(central);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    central->setFocus();
    model->requests().setMainWindow(&window);
    model->installKeyMonitor();

    QTest::keyClick(window.windowHandle(), Qt::Key_T, GetParam().pressed);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->sides().focusedTabs().count() == 2; }, 10000));
    ASSERT_TRUE(test::backgroundWorkSettled());
    EXPECT_EQ(model->sides().focusedTabs().count(), 2u);
    model->requests().setMainWindow(nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Routes, MenuBarKeyTest,
    ::testing::Values(
        // Ctrl+Shift+T opens a terminal: the twins go to the key-down monitor, the row still shows Ctrl+T.
        KeyCase{"MonitorServed", [](ShortcutsModel &) {}, QStringLiteral("Ctrl+T"), Qt::ControlModifier,
                true},
        // A key stored with Super by an earlier version: the menu item serves it and writes it as Super.
        KeyCase{"StoredSuperKey",
                [](ShortcutsModel &shortcuts) {
                    shortcuts.setBinding(KeyBinding{"t", {KeyModifier::control}}, AppCommand::newTab);
                },
                QStringLiteral("Super+T"), Qt::MetaModifier, false}),
    [](const auto &info) { return std::string(info.param.name); });

// -- Titles and enabled states that follow the model --

TEST_F(MenuBarTest, StateTitlesFollowTheFocusedPaneAndTheWindow)
{
    // Rows 18, 20, 21, 23, 24 and 25 of the Panes menu.
    const auto titles = [this] {
        return QStringList{panesRow(18), panesRow(20), panesRow(21),
                           panesRow(23), panesRow(24), panesRow(25)};
    };
    EXPECT_EQ(titles(), (QStringList{"Show Hidden Files", "Show Directory Tree", "Branch View",
                                     "Quick View in Other Pane", "One Above the Other", "Fill the Window"}));

    model->sides().left().currentTab().display().setShowsHiddenFiles(true);
    model->sides().left().currentTab().toggleDirectoryTree();
    model->requests().setQuickViewActive(true);
    model->preferences().browsing().setPanesAreStacked(true);
    model->requests().setShowsOnlyFocusedPane(true);
    EXPECT_EQ(titles(), (QStringList{"Hide Hidden Files", "Hide Directory Tree", "Branch View",
                                     "Close Quick View", "Side by Side", "Show Both Panes"}));

    // The right pane shows neither hidden files nor a tree.
    model->sides().setFocusedPaneIsLeft(false);
    EXPECT_EQ(titles(), (QStringList{"Show Hidden Files", "Show Directory Tree", "Branch View",
                                     "Close Quick View", "Side by Side", "Show Both Panes"}));
}

TEST_F(MenuBarTest, LeaveBranchViewFollowsTheFocusedPanesFlatListing)
{
    QAction &leave = action({"Panes", "Leave Branch View"});
    EXPECT_FALSE(leave.isEnabled());
    EXPECT_EQ(panesRow(21), "Branch View");

    action({"Panes", "Branch View"}).trigger();
    PaneModel &pane = model->sides().focusedPane();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane.flat().title().has_value(); }, 10000));
    EXPECT_EQ(panesRow(21), "Leave Branch View");
    EXPECT_TRUE(test::menuAction(*bar, {"Panes", "Leave Branch View"})->isEnabled());
    EXPECT_EQ(panesRow(22), "Leave Branch View");
    EXPECT_TRUE(bar->menu("Panes")->actions().at(22)->isEnabled());

    // The other pane shows its folder: the row follows the focus.
    model->sides().setFocusedPaneIsLeft(false);
    EXPECT_EQ(panesRow(21), "Branch View");
    EXPECT_FALSE(bar->menu("Panes")->actions().at(22)->isEnabled());

    model->sides().setFocusedPaneIsLeft(true);
    emit bar->menu("Panes")->aboutToShow();
    bar->menu("Panes")->actions().at(22)->trigger();
    EXPECT_TRUE(pane.flat().title().has_value()) << "a task: the pane leaves once the event loop turns";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pane.flat().title().has_value(); }, 10000));
    EXPECT_EQ(panesRow(21), "Branch View");
    EXPECT_FALSE(bar->menu("Panes")->actions().at(22)->isEnabled());
}

TEST_F(MenuBarTest, CommandLineRowsFollowTheSettingAndThePane)
{
    QMenu &commandLine = *test::menuAction(*bar, {"Panes", "Command Line"})->menu();
    const auto firstTwo = [&] {
        emit commandLine.aboutToShow();
        return std::pair(test::shownTitle(*commandLine.actions().at(0)),
                         commandLine.actions().at(1)->isEnabled());
    };
    EXPECT_EQ(firstTwo().first, "Show Command Line");
    model->preferences().browsing().setShowsCommandLine(true);
    EXPECT_EQ(firstTwo().first, "Focus Command Line");
    // A flat listing is no folder a command can run in.
    model->sides().focusedPane().flat().showBranch();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return model->sides().focusedPane().flat().title().has_value(); }, 10000));
    EXPECT_EQ(firstTwo().first, "Show Command Line");
    EXPECT_FALSE(firstTwo().second);
}

TEST_F(MenuBarTest, SynchronisedBrowsingShowsACheckMarkAndItsKeyTogglesIt)
{
    QAction &toggle = action({"Panes", "Synchronised Browsing"});
    EXPECT_FALSE(toggle.isChecked());
    toggle.trigger();
    EXPECT_TRUE(model->paneRefresh().synchronisedBrowsing());
    action({"Panes", "Synchronised Browsing"});
    EXPECT_TRUE(toggle.isChecked());
    toggle.trigger();
    EXPECT_FALSE(model->paneRefresh().synchronisedBrowsing());
}

TEST_F(MenuBarTest, ATaskActsOnTheSideThatHasTheFocusWhenItsTurnComes)
{
    ASSERT_TRUE(model->sides().focusedPaneIsLeft());
    ASSERT_EQ(model->sides().left().count(), 1u);
    ASSERT_EQ(model->sides().right().count(), 1u);
    action({"View", "New Tab"}).trigger();
    // Chosen while the left side had the focus, which moves before the next turn of the event loop.
    model->sides().setFocusedPaneIsLeft(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->sides().right().count() == 2; }, 10000));
    EXPECT_EQ(model->sides().left().count(), 1u);
}

TEST_F(MenuBarTest, ThousandCursorMovesTouchNoMenu)
{
    int changes = 0;
    const std::function<void(QMenu &)> watch = [&](QMenu &menu) {
        for (QAction *action : menu.actions()) {
            QObject::connect(action, &QAction::changed, [&changes] { ++changes; });
            if (action->menu())
                watch(*action->menu());
        }
    };
    for (QAction *top : bar->actions())
        watch(*top->menu());
    PaneModel &pane = model->sides().focusedPane();
    for (int move = 0; move < 1000; ++move)
        pane.selection().moveCursorBy(move % 40 < 20 ? 1 : -1, move % 3 == 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(changes, 0);
    // The watch does see a change: a state title once the menu opens.
    pane.display().setShowsHiddenFiles(true);
    emit bar->menu("Panes")->aboutToShow();
    EXPECT_GT(changes, 0);
}

// -- Actions --

TEST_F(MenuBarTest, TaskRowsActOnThePaneThatHasTheFocusWhenTheyRun)
{
    ASSERT_EQ(model->sides().right().count(), 1u);
    action({"View", "New Tab"}).trigger();
    // The focus moves before the event loop turns: the tab opens on the right.
    model->sides().setFocusedPaneIsLeft(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->sides().right().count() == 2; }, 10000));
    EXPECT_EQ(model->sides().left().count(), 1u);
}

TEST_F(MenuBarTest, CloseOtherTabsKeepsTheCurrentOne)
{
    for (int index = 0; index < 4; ++index)
        waitFor(model->sides().left().newTab());
    model->sides().left().setCurrentIndex(2);
    const Uuid current = model->sides().left().currentTab().id();
    action({"View", "Close Other Tabs"}).trigger();
    ASSERT_EQ(model->sides().left().count(), 1u);
    EXPECT_EQ(model->sides().left().currentTab().id(), current);
}

TEST_F(MenuBarTest, LockRowsSetTheFocusedPanesLock)
{
    model->sides().setFocusedPaneIsLeft(false);
    action({"View", "Lock This Tab", "Locked, but may wander"}).trigger();
    EXPECT_EQ(model->sides().right().currentTab().tabState().lock(), TabLock::lockedAllowingChanges);
    EXPECT_EQ(model->sides().left().currentTab().tabState().lock(), TabLock::unlocked);
}

TEST_F(MenuBarTest, RequestRowsRaiseTheirFlagsAndCounters)
{
    PaneModel &pane = model->sides().focusedPane();
    test::RequestRecorder requests(pane);
    const auto before = requests.count(PaneModel::Request::remove);
    action({"File", "Delete…"}).trigger();
    EXPECT_EQ(requests.count(PaneModel::Request::remove), before + 1);

    int told = 0;
    QObject::connect(&model->requests(), &WindowRequests::changed, [&told](WindowRequests::Field field) {
        told += field == WindowRequests::Field::keyReferenceRequest;
    });
    action({"Help", "Keyboard Reference"}).trigger();
    action({"Help", "Keyboard Reference"}).trigger();
    EXPECT_TRUE(model->requests().keyReferenceRequest());
    EXPECT_EQ(told, 1) << "a flag already set is stored again without telling anyone";
}

} // namespace
} // namespace corvane
