// No keyboard dead ends in the real main window: after a menu, a sheet, a question or the sidebar has had the
// keyboard, it is back in the focused pane (an arrow key moves that pane's cursor); in a menu Left and Right
// go to the neighbouring menus; Alt with a menu's first letter opens it every time. Keys go in through the
// window, as a keyboard's would.

#include "Corvane/App/AppModel.h"
#include "Corvane/App/WindowModels.h"
#include "Corvane/Keyboard/ShortcutsModel.h"
#include "Corvane/MainWindow/MainWindow.h"
#include "Corvane/MainWindow/MainWindowModels.h"
#include "Corvane/Menus/MenuBar.h"
#include "Corvane/Pane/PaneEntries.h"
#include "Corvane/Pane/PaneListingModel.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Pane/PaneSelection.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Pane/PaneTabsModel.h"
#include "Corvane/Pane/PaneViewState.h"
#include "Corvane/Panes/Breadcrumb.h"
#include "Corvane/Panes/PaneHeader.h"
#include "Corvane/Panes/PaneListingArea.h"
#include "Corvane/Panes/TabbedPaneView.h"
#include "Corvane/Sidebar/SidebarView.h"
#include "tests/Corvane/App/AppTestSupport.h"
#include "tests/Corvane/Keyboard/MainWindowKeys.h"
#include "tests/Corvane/QtTestApplication.h"

#include <gtest/gtest.h>

#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include <functional>

namespace corvane {
namespace {

// Drives a real main window with key presses and checks where the keyboard ends up. SetUp shows
// the same folder in both panes, puts each cursor on alpha and gives the left pane the keyboard.
// The tests then open something that takes the keyboard, wait until it is there, leave it and ask
// keyboardInFocusedPane(). The waits between the steps matter, since a key sent before a menu or
// sheet is up would go to whatever has the keyboard at that moment.
class KeyboardDeadEndsTest : public testing::Test {
protected:
    void SetUp() override
    {
        for (const char *name : {"alpha", "bravo", "charlie", "delta"})
            test::writeFile(home.home() / "files" / name, "x");
        window.show();
        // Waits for the window to be active, not just exposed, because Qt gives keyboard focus
        // only to widgets of the active window.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        for (PaneModel *pane : {&model.sides().left().currentTab(), &model.sides().right().currentTab()}) {
            // The listing arrives through a future. It has to finish before focusEntry, which
            // names an entry of that listing.
            const QFuture<void> listed = pane->navigation().navigate((home.home() / "files").string());
            ASSERT_TRUE(QTest::qWaitFor([&] { return listed.isFinished(); }, 10000));
            pane->selection().focusEntry("alpha");
        }
        // The left pane is made the focused one before giveKeyboardToPane() below, and the tests
        // count on it: area() looks only in the left side.
        model.sides().setFocusedPaneIsLeft(true);
        model.installKeyMonitor(); // as the application's start does
        window.giveKeyboardToPane();
        QCoreApplication::processEvents();
    }

    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        test::pressKey(window, key, modifiers);
    }

    // The menu open now, or nullptr.
    static QMenu *openMenu() { return qobject_cast<QMenu *>(QApplication::activePopupWidget()); }
    PaneListingArea *area() { return window.leftSide()->findChild<PaneListingArea *>(); }
    // The cast is unchecked, so the window's menu bar must be a MenuBar. Callers pass the title
    // without its "&", which lets "Selection" stand for both "&Selection" and "S&election".
    QMenu *barMenu(const char *title) { return static_cast<MenuBar *>(window.menuBar())->menu(title); }
    // Whether `menu` hangs under its own title in the bar, as the bar opens its menus.
    ::testing::AssertionResult underItsTitle(const QMenu &menu)
    {
        QMenuBar *bar = window.menuBar();
        const QRect title = bar->actionGeometry(menu.menuAction());
        const QPoint corner = bar->mapToGlobal(title.bottomLeft());
        // The left edges must match exactly, while the menu may sit lower than the corner. QRect
        // counts its bottom as top + height - 1: a title at y 0 with height 22 has its corner at
        // 21, and a menu right below it at 22 passes.
        if (menu.pos().x() == corner.x() && menu.pos().y() >= corner.y())
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "the menu is at (" << menu.pos().x() << ", " << menu.pos().y()
               << "), its title's corner at (" << corner.x() << ", " << corner.y() << ")";
    }

    // Whether the keyboard is in the focused pane now: the focus is in its side, and Down moves its cursor.
    ::testing::AssertionResult keyboardInFocusedPane() { return test::keyboardInFocusedPane(window, model); }

    // The order of these members matters. The application has to exist before any widget, and the
    // window, declared last, is destroyed first, while the model it was made from is still there.
    test::AppHome home;
    test::TestApplication application;
    AppModel model;
    MainWindow window{mainWindowModels(model)};
};

// -- Menus --

struct PresetCase {
    const char *name;
    BindingSet::Preset preset;
};

class MenuKeysTest : public KeyboardDeadEndsTest, public testing::WithParamInterface<PresetCase> {};

TEST_P(MenuKeysTest, AltOpensTheMenuEveryTimeArrowsReachItsNeighboursAndEscapeGivesTheKeyboardBack)
{
    // The preset is set after SetUp has built and shown the window, so the menus have to take up
    // new bindings while they are in use.
    model.shortcuts().setBindings(BindingSet(GetParam().preset));
    for (int time = 0; time < 3; ++time) {
        key(Qt::Key_F, Qt::AltModifier);
        // Compares with the File menu itself, so another popup opening on Alt+F does not pass. The
        // assertion is fatal because Escape would otherwise go to the pane.
        ASSERT_TRUE(QTest::qWaitFor([&] { return openMenu() == barMenu("File"); })) << "time " << time;
        key(Qt::Key_Escape);
        EXPECT_TRUE(keyboardInFocusedPane()) << "time " << time;
    }

    key(Qt::Key_F, Qt::AltModifier);
    // Has to be fatal: the next line dereferences openMenu(), which is null while no menu is open.
    ASSERT_TRUE(QTest::qWaitFor([&] { return openMenu() == barMenu("File"); }));
    EXPECT_TRUE(underItsTitle(*openMenu()));
    key(Qt::Key_Right);
    ASSERT_TRUE(QTest::qWaitFor([&] { return openMenu() == barMenu("View"); }));
    EXPECT_TRUE(underItsTitle(*openMenu())) << "not where the menu before it was";
    key(Qt::Key_Left);
    EXPECT_TRUE(QTest::qWaitFor([&] { return openMenu() == barMenu("File"); }));
    // File is the first menu of the bar, so another Left has to wrap round to the last.
    key(Qt::Key_Left);
    EXPECT_TRUE(QTest::qWaitFor([&] { return openMenu() == barMenu("Help"); })) << "round to the last menu";
    key(Qt::Key_Escape);
    EXPECT_TRUE(keyboardInFocusedPane());
}

INSTANTIATE_TEST_SUITE_P(Presets, MenuKeysTest,
                         testing::Values(PresetCase{"Standard", BindingSet::Preset::macOS},
                                         PresetCase{"TotalCommander", BindingSet::Preset::totalCommander}),
                         [](const auto &info) { return std::string(info.param.name); });

// Each preset's Alt keys: every one opens the menu whose title shows it, or the menu the preset gives it
// (Alt+S and Alt+C under Total Commander), and no title shows a letter whose Alt key opens another menu.
struct MnemonicsCase {
    const char *name;
    BindingSet::Preset preset;
    // The order counts as well as the letters, since the whole list is compared with the bar's
    // actions.
    std::vector<const char *> shownTitles; // as the bar shows them, "&" before the mnemonic
    // May hold more keys than there are titles, because a preset can give one menu a second Alt
    // key.
    std::vector<std::pair<Qt::Key, const char *>> opens;
};

class MnemonicsTest : public KeyboardDeadEndsTest, public testing::WithParamInterface<MnemonicsCase> {};

TEST_P(MnemonicsTest, EveryAltKeyOpensTheMenuThatShowsItOrThatThePresetGivesIt)
{
    model.shortcuts().setBindings(BindingSet(GetParam().preset));
    std::vector<std::string> shown;
    for (const QAction *action : window.menuBar()->actions())
        shown.push_back(action->text().toStdString());
    // The C strings are turned into std::string first, so that the comparison is by content and
    // not by pointer.
    EXPECT_EQ(shown, std::vector<std::string>(GetParam().shownTitles.begin(), GetParam().shownTitles.end()));
    for (const auto &[letter, title] : GetParam().opens) {
        key(letter, Qt::AltModifier);
        EXPECT_TRUE(QTest::qWaitFor([&] { return openMenu() == barMenu(title); })) << title;
        // The check above is not fatal, so one key that fails does not hide the others; the guard
        // keeps a null menu from being dereferenced.
        if (openMenu()) {
            EXPECT_TRUE(underItsTitle(*openMenu())) << title;
        }
        key(Qt::Key_Escape);
        EXPECT_TRUE(keyboardInFocusedPane()) << title;
    }
}

// Under Total Commander Alt+S opens View, so Selection shows its "e" instead and opens with Alt+E.
// Panes has two keys, P from its title and C from the preset. That makes eight keys for six menus,
// against six for six under Standard.
INSTANTIATE_TEST_SUITE_P(
    Presets, MnemonicsTest,
    testing::Values(MnemonicsCase{"Standard",
                                  BindingSet::Preset::macOS,
                                  {"&File", "&View", "&Panes", "&Selection", "&Tools", "&Help"},
                                  {{Qt::Key_F, "File"},
                                   {Qt::Key_V, "View"},
                                   {Qt::Key_P, "Panes"},
                                   {Qt::Key_S, "Selection"},
                                   {Qt::Key_T, "Tools"},
                                   {Qt::Key_H, "Help"}}},
                    MnemonicsCase{"TotalCommander",
                                  BindingSet::Preset::totalCommander,
                                  {"&File", "&View", "&Panes", "S&election", "&Tools", "&Help"},
                                  {{Qt::Key_F, "File"},
                                   {Qt::Key_V, "View"},
                                   {Qt::Key_P, "Panes"},
                                   {Qt::Key_E, "Selection"},
                                   {Qt::Key_T, "Tools"},
                                   {Qt::Key_H, "Help"},
                                   {Qt::Key_S, "View"},
                                   {Qt::Key_C, "Panes"}}}),
    [](const auto &info) { return std::string(info.param.name); });

// -- Sheets and questions: the keyboard is back in the pane once they close --

struct CloseCase {
    const char *name;
    // Both functions take the base fixture, because AfterCloseTest is declared only after this
    // struct.
    std::function<void(KeyboardDeadEndsTest &)> open;
    std::function<void(KeyboardDeadEndsTest &)> close;
};

// The using declaration makes the protected key() public, so that press(), a free function, can
// call it.
class AfterCloseTest : public KeyboardDeadEndsTest, public testing::WithParamInterface<CloseCase> {
public:
    using KeyboardDeadEndsTest::key;
};

TEST_P(AfterCloseTest, TheKeyboardIsBackInThePaneThatHadIt)
{
    GetParam().open(*this);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeModalWidget() != nullptr; }));
    // Makes sure that the keyboard really left the pane; without this the check after closing
    // could pass although nothing had taken it.
    EXPECT_FALSE(window.leftSide()->isAncestorOf(QApplication::focusWidget()));
    GetParam().close(*this);
    EXPECT_TRUE(keyboardInFocusedPane());
}

void press(KeyboardDeadEndsTest &test, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // Valid only because AfterCloseTest's own body passes *this to the cases; a call with another
    // fixture would make this cast undefined.
    static_cast<AfterCloseTest &>(test).key(key, modifiers);
}

INSTANTIATE_TEST_SUITE_P(
    Closes, AfterCloseTest,
    testing::Values(CloseCase{"NewFolderEscape", [](auto &t) { press(t, Qt::Key_F7); },
                              [](auto &t) { press(t, Qt::Key_Escape); }},
                    CloseCase{"DeleteQuestionEscape", [](auto &t) { press(t, Qt::Key_F8); },
                              [](auto &t) { press(t, Qt::Key_Escape); }},
                    CloseCase{"CopySheetEscape", [](auto &t) { press(t, Qt::Key_F5); },
                              [](auto &t) { press(t, Qt::Key_Escape); }},
                    CloseCase{"KeyReferenceEscape", [](auto &t) { press(t, Qt::Key_F1); },
                              [](auto &t) { press(t, Qt::Key_Escape); }},
                    CloseCase{"MaskSheetEscape", [](auto &t) { press(t, Qt::Key_Plus); },
                              [](auto &t) { press(t, Qt::Key_Escape); }},
                    CloseCase{"FromAMenuRowEscape",
                              [](auto &t) {
                                  // Left must reach the open File menu, where it wraps round to
                                  // Help. Sent before the popup is up, it would go to the pane,
                                  // hence the wait.
                                  press(t, Qt::Key_F, Qt::AltModifier);
                                  (void)QTest::qWaitFor(
                                      [] { return QApplication::activePopupWidget() != nullptr; });
                                  press(t, Qt::Key_Left); // Help, whose first row is the key reference
                                  press(t, Qt::Key_Return);
                              },
                              [](auto &t) { press(t, Qt::Key_Escape); }}),
    [](const auto &info) { return std::string(info.param.name); });

// -- New folders and renames: the keyboard stays in the pane, a renamed entry keeps the cursor --

TEST_F(KeyboardDeadEndsTest, AfterF7AndARenameTheKeyboardIsInThePaneAndARenamedEntryKeepsTheCursor)
{
    key(Qt::Key_F7);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeModalWidget() != nullptr; }));
    // Typed straight into the widget that has the focus, so this also needs the sheet to put the
    // focus in its name field on opening.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("made"));
    key(Qt::Key_Return);
    PaneModel &pane = model.sides().focusedPane();
    // The folder is made after the sheet is accepted, so its row is waited for. The cursor is
    // checked only then, when the new row could have moved it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return area()->listingModel().rowOf("made") >= 0; }, 10000));
    EXPECT_EQ(pane.selection().cursor().name, "alpha") << "a new folder leaves the cursor where it was";
    EXPECT_TRUE(keyboardInFocusedPane());

    pane.selection().focusEntry("bravo");
    key(Qt::Key_F2);
    // The rename field is looked up only once the pane's view state says that a rename is on;
    // earlier, the focus widget could still be the listing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane.viewState().inlineRenameName().has_value(); }));
    QWidget *field = QApplication::focusWidget();
    ASSERT_NE(field, nullptr);
    // Selects the whole name first, so that "zulu" replaces "bravo" whatever part of it the field
    // had selected.
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, QStringLiteral("zulu"));
    QTest::keyClick(field, Qt::Key_Return);
    // The cursor is compared by name and not by row, so it has to follow the entry to wherever the
    // new name puts it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return pane.selection().cursor().name == "zulu"; }, 10000))
        << pane.selection().cursor().name.value_or("(none)");
    EXPECT_TRUE(keyboardInFocusedPane());
}

// -- The path bar --

TEST_F(KeyboardDeadEndsTest, AFolderOpenedFromThePathBarHasTheKeyboardInItsPane)
{
    // Together with "files" these give the parent folder at least three entries, so that Down has
    // a row to move to once it is shown.
    for (const char *name : {"echo", "foxtrot"})
        test::writeFile(home.home() / name, "x");
    // Uses the right pane, as SetUp focuses the left one: the click has to move the focus across
    // as well as open the folder.
    auto *header = window.rightSide()->findChild<PaneHeader *>();
    ASSERT_NE(header, nullptr);
    const std::vector<QToolButton *> segments = header->pathBar()->segmentButtons();
    ASSERT_GE(segments.size(), 2U);
    // The last segment is the folder shown, so its parent is the one before: index 1 of 3. The
    // size check above keeps the unsigned subtraction from wrapping.
    QToolButton *parent = segments[segments.size() - 2]; // the folder that holds the one shown
    // The button's object name holds the path it opens. It is copied before the click, so the wait
    // below need not touch a button that the navigation may have replaced.
    const std::string parentPath = parent->objectName().toStdString();
    ASSERT_TRUE(parent->isVisible());
    QTest::mouseClick(parent, Qt::LeftButton, {}, parent->rect().center());
    PaneModel &right = model.sides().right().currentTab();
    // Waits for the entries as well as the location, since the arrow key needs a listing to move
    // in.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return right.location() == parentPath && right.entries().content().kind == PaneContent::Kind::entries;
    }));
    EXPECT_FALSE(model.sides().focusedPaneIsLeft()) << "the pane clicked in is the focused one";
    EXPECT_TRUE(keyboardInFocusedPane());
}

// -- The sidebar --

TEST_F(KeyboardDeadEndsTest, TabLeavesTheSidebarForTheFocusedPane)
{
    auto *sidebar = window.findChild<SidebarView *>();
    ASSERT_NE(sidebar, nullptr);
    sidebar->list()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(sidebar->list()->hasFocus());
    key(Qt::Key_Tab);
    EXPECT_TRUE(keyboardInFocusedPane());
    // The first Tab took the keyboard out of the sidebar, so it is put back before the other
    // direction is tried.
    sidebar->list()->setFocus(Qt::TabFocusReason);
    // Qt reports Shift+Tab as Key_Backtab with the Shift modifier, so the press is sent in that
    // form.
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(keyboardInFocusedPane());
}

} // namespace
} // namespace corvane
