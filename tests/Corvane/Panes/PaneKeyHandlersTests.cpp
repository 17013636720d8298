// The listing's key handlers over a real application model whose left pane lists a folder of this computer:
// each key either taken (and what it did) or passed on, in every layout, with and without a quick search,
// with the function keys on and off, and during a rename in place. Desktop programs are recording stand-ins.

#include "Corvane/App/AppModel.h"
#include "Corvane/Keyboard/ShortcutsModel.h"
#include "Corvane/Pane/PaneDisplay.h"
#include "Corvane/Pane/PaneEntries.h"
#include "Corvane/Pane/PaneMarks.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Pane/PaneSelection.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Pane/PaneSizes.h"
#include "Corvane/Pane/PaneTabsModel.h"
#include "Corvane/Pane/PaneTypeAhead.h"
#include "Corvane/Pane/PaneViewState.h"
#include "Corvane/Panes/PaneKeyHandlers.h"
#include "Corvane/Preferences/Preferences.h"
#include "Corvane/Queue/TransfersController.h"
#include "Corvane/Shared/AppMessages.h"
#include "Corvane/Shared/WindowRequests.h"
#include "tests/Corvane/App/AppTestSupport.h"
#include "tests/Corvane/FutureWaits.h"
#include "tests/Corvane/Pane/PaneRequestRecorder.h"
#include "tests/Corvane/Pane/PaneTestSupport.h"
#include "tests/Corvane/QtTestApplication.h"
#include "tests/support/Fixtures.h"
#include "tests/support/RecordingPrograms.h"

#include <gtest/gtest.h>

#include <QTest>

#include <filesystem>

namespace corvane {
namespace {

namespace fs = std::filesystem;

using M = KeyModifier;

// A press of the key named `name` (a key name of the bindings: "down", "f5", "return", "deleteforward"),
// typing `text`.
PaneKey key(const std::string &name, KeyModifiers modifiers = {}, const QString &text = {})
{
    // The forward delete key gets its character code directly and skips the lookup. Any other name
    // must be one keyEquivalentForKeyName knows, since value() on an empty result fails the test
    // instead of pressing a wrong key.
    const KeyEquivalent character = name == "deleteforward" ? 0xF728 : keyEquivalentForKeyName(name).value();
    return {KeyPress{character, modifiers}, text, false};
}

// A typed character, as the key's text.
PaneKey typed(const QString &text, KeyModifiers modifiers = {})
{
    // Taking the first UCS-4 code point, not the first QChar, keeps a character outside the basic
    // plane whole. The text must not be empty, because front() reads its first element unchecked.
    // Case is kept, so "E" is pressed as a capital.
    return {KeyPress{static_cast<KeyEquivalent>(text.toUcs4().front()), modifiers}, text, false};
}

// Builds a folder, a model and the handler list for each test, then feeds keys straight to the
// handlers without a widget or an event. A key's immediate effects can be checked right after
// press(), while navigation, folder sizes and started programs finish later and have to be waited
// for. The listing holds 43 entries: docs, e00.txt to e39.txt, report.txt and résumé.txt.
class PaneKeyHandlersTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Creates the listing folder as well, as the parent of docs, so it has to come before the
        // files written directly into it.
        fs::create_directories(folder() / "docs" / "inner");
        test::writeFile(folder() / "docs" / "inner" / "note.txt", "12345");
        // The leading zero makes name order equal number order: e02.txt comes before e10.txt, so a
        // move of n rows among these files lands on the number n higher or lower.
        for (int i = 0; i < 40; ++i)
            test::writeFile(folder() / ("e" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".txt"),
                            "x");
        // The next two names both begin with "re" once accents are ignored, which gives the quick
        // search two matches to step between.
        test::writeFile(folder() / "report.txt", "r");
        test::writeFile(folder() / "résumé.txt", "r");
        model = std::make_unique<AppModel>();
        model->shortcuts().setPreferences(&model->preferences());
        // The handlers are built once, before a test changes bindings or preferences. Tests that
        // change them afterwards expect the same handlers to follow, so a handler must read the
        // current settings at each press.
        handlers =
            paneKeyHandlers({model->sides(), model->preferences(), model->shortcuts(), model->commands()});
        // Waits for the navigation to end, so that tests find the names already listed. A fatal
        // failure here makes googletest skip the test body.
        ASSERT_TRUE(test::finishes(pane().navigation().navigate(folder().string())));
        ASSERT_EQ(pane().location(), folder().string());
    }

    fs::path folder() const { return home.home() / "listing"; }
    // Stays with the left side even after a test has moved the focus to the right one.
    PaneModel &pane() const { return model->sides().left().currentTab(); }
    // True means that a handler took the key, false that it was passed on. Tests check this result
    // apart from the effect, since a key can be taken and still change nothing they look at.
    bool press(const PaneKey &pressed) { return runPaneKeyHandlers(handlers, pressed); }
    // Gives the position among the visible names, which do not count the parent row: docs is 0 and
    // e15.txt is 16. For a name that is not listed the result equals the number of names, and
    // nameAt() then fails on it through at().
    std::int64_t indexOf(const std::string &name) const
    {
        const auto &names = pane().entries().visibleEntries().names;
        return std::find(names.begin(), names.end(), name) - names.begin();
    }
    std::string nameAt(std::int64_t index) const
    {
        return pane().entries().visibleEntries().names.at(static_cast<std::size_t>(index));
    }
    // The cursor has no name on the parent row, so a readable text stands in for it and a failed
    // comparison shows where the cursor was.
    std::string cursor() const { return pane().selection().cursor().name.value_or("(parent row)"); }
    void usePreset(BindingSet::Preset preset) { model->shortcuts().setBindings(BindingSet(preset)); }

    // The order of these members matters: they are destroyed from last to first, so the handlers
    // go before the model they were built from, and the model goes before the recorded programs,
    // the application and the home folder.
    test::AppHome home;
    test::TestApplication application;
    test::RecordingPrograms programs;
    std::unique_ptr<AppModel> model;
    std::vector<PaneKeyHandler> handlers;
};

// Cursor moves by layout: the entry the cursor starts on, the key, and how far it moves (none: passed on).
struct MoveCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits or underscores.
    const char *name;
    PaneViewMode mode;
    // Entries in one column of the brief layout. Rows for other layouts set it too, to show it has
    // no effect there: the full layout with 12 still pages by 20.
    std::int64_t briefRows;
    const char *key;
    KeyModifiers modifiers;
    std::optional<std::int64_t> moves;
};

// Googletest makes a new fixture for each row of the table, so no cursor position or layout
// carries over from one row to the next.
class PaneKeyMoveTest : public PaneKeyHandlersTest, public testing::WithParamInterface<MoveCase> {};

// Starts in the middle of the listing, at index 16, so that most moves have room in both
// directions.
TEST_P(PaneKeyMoveTest, MovesTheCursorAsTheLayoutSays)
{
    const MoveCase &row = GetParam();
    pane().display().setViewMode(row.mode);
    pane().viewState().setBriefRows(row.briefRows);
    // Fixes the grid at four columns, which is why Down in the thumbnails layout is expected to
    // move four entries.
    pane().viewState().setThumbnailColumns(4);
    pane().selection().focusEntry("e15.txt");
    const std::int64_t start = indexOf("e15.txt");
    // A row without a move expects two things: the key is passed on, and the cursor is still on
    // e15.txt, because value_or(0) turns the missing move into a distance of zero.
    EXPECT_EQ(press(key(row.key, row.modifiers)), row.moves.has_value());
    EXPECT_EQ(cursor(), nameAt(start + row.moves.value_or(0)));
}

// A page is 20 entries except in the brief layout, where it is one column. Page Up from index 16
// would pass the top, so it stops at index 0, a move of -16, and does not go on to the parent row.
// A brief layout whose row count is still 0 moves by 1, so the key does not get stuck.
INSTANTIATE_TEST_SUITE_P(
    Layouts, PaneKeyMoveTest,
    testing::Values(MoveCase{"FullDownMovesOne", PaneViewMode::full, 20, "down", {}, 1},
                    MoveCase{"FullUpMovesOneBack", PaneViewMode::full, 20, "up", {}, -1},
                    MoveCase{"FullPageDownMovesTwenty", PaneViewMode::full, 12, "pagedown", {}, 20},
                    MoveCase{"FullPageUpStopsAtTheTop", PaneViewMode::full, 12, "pageup", {}, -16},
                    MoveCase{"FullLeftIsPassedOn", PaneViewMode::full, 20, "left", {}, std::nullopt},
                    MoveCase{"FullRightIsPassedOn", PaneViewMode::full, 20, "right", {}, std::nullopt},
                    MoveCase{"BriefRightMovesOneColumn", PaneViewMode::brief, 12, "right", {}, 12},
                    MoveCase{"BriefLeftMovesOneColumnBack", PaneViewMode::brief, 12, "left", {}, -12},
                    MoveCase{"BriefWithoutRowsMovesOne", PaneViewMode::brief, 0, "right", {}, 1},
                    MoveCase{"BriefPageDownMovesOneColumn", PaneViewMode::brief, 7, "pagedown", {}, 7},
                    MoveCase{"ThumbnailDownMovesOneGridRow", PaneViewMode::thumbnails, 20, "down", {}, 4},
                    MoveCase{"ThumbnailRightMovesOne", PaneViewMode::thumbnails, 20, "right", {}, 1},
                    MoveCase{"ThumbnailPageDownMovesTwenty", PaneViewMode::thumbnails, 5, "pagedown", {}, 20},
                    MoveCase{"CommandDownStillMoves", PaneViewMode::full, 20, "down", {M::command}, 1}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(PaneKeyHandlersTest, ShiftExtendsTheMarksFromTheAnchor)
{
    pane().selection().focusEntry("e02.txt");
    EXPECT_TRUE(press(key("down", {M::shift})));
    EXPECT_TRUE(press(key("down", {M::shift})));
    EXPECT_EQ(pane().selection().markedNames(), (std::vector<std::string>{"e02.txt", "e03.txt", "e04.txt"}));
    // The anchor is still e02.txt, so jumping to the top turns the range round it instead of
    // adding to it.
    EXPECT_TRUE(press(key("home", {M::shift, M::command})));
    EXPECT_EQ(cursor(), nameAt(0));
    // The range is now docs, e00.txt, e01.txt and e02.txt: index 3 plus 1 makes 4. Had e03.txt and
    // e04.txt kept their marks, the count would be 6.
    EXPECT_EQ(pane().selection().markedNames().size(), static_cast<std::size_t>(indexOf("e02.txt") + 1));
}

TEST_F(PaneKeyHandlersTest, ReturnOpensOneTargetOnlyAndOptionReturnAsksForAttributes)
{
    test::RequestRecorder requests(pane());
    pane().marks().replaceMarks({"e01.txt", "e02.txt"});
    EXPECT_FALSE(press(key("return"))) << "two targets open nothing";
    EXPECT_FALSE(press(key("return", {M::command})));
    // Attributes can be asked for with several targets, so the two marks that stop a plain Return
    // do not stop this one.
    EXPECT_TRUE(press(key("return", {M::option})));
    EXPECT_EQ(requests.count(PaneModel::Request::attributes), 1);
    pane().selection().selectParentRow();
    EXPECT_TRUE(press(key("return", {M::option})));
    EXPECT_EQ(requests.count(PaneModel::Request::attributes), 2) << "whatever the cursor is on";

    // A plain file goes to the desktop's application for it.
    pane().marks().replaceMarks({});
    // With the marks cleared, the entry under the cursor becomes the single target that Return
    // needs.
    pane().selection().focusEntry("report.txt");
    EXPECT_TRUE(press(key("return")));
    const std::string opened = "xdg-open " + (folder() / "report.txt").string();
    // The program is started after press() has returned, so the test waits for the first recorded
    // line. Comparing the whole list then also shows that the two refused Returns above started
    // nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !programs.lines().empty(); }, 10000));
    EXPECT_EQ(programs.lines(), std::vector<std::string>{opened});

    // A folder is entered, and the parent row goes back up.
    pane().selection().focusEntry("docs");
    EXPECT_TRUE(press(key("return")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane().location() == (folder() / "docs").string(); }, 10000));
    pane().selection().selectParentRow();
    EXPECT_TRUE(press(key("return")));
    // Waits for the cursor as well as the location: going up has to leave the cursor on the folder
    // just left, and that holds only once the parent's names are listed.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return pane().location() == folder().string() && cursor() == "docs"; }, 10000));
}

TEST_F(PaneKeyHandlersTest, ControlPageKeysGoUpAndOpen)
{
    pane().selection().focusEntry("docs");
    EXPECT_TRUE(press(key("pagedown", {M::command})));
    // The next key must not be pressed before docs is open, or it would act on the folder the pane
    // is still in.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane().location() == (folder() / "docs").string(); }, 10000));
    EXPECT_TRUE(press(key("pageup", {M::command})));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane().location() == folder().string(); }, 10000));
}

TEST_F(PaneKeyHandlersTest, SpaceMarksAndMeasuresAFolderUnlessSpacePreviews)
{
    pane().selection().focusEntry("docs");
    EXPECT_TRUE(press(key("space", {}, QStringLiteral(" "))));
    EXPECT_EQ(pane().selection().markedNames(), std::vector<std::string>{"docs"});
    // The size is worked out in the background and turns up under the folder's name some time
    // after the mark.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane().sizes().directorySizes().contains("docs"); }, 10000));
    // Space toggles, with Shift too, so this press takes the mark off docs again.
    EXPECT_TRUE(press(key("space", {M::shift}, QStringLiteral(" "))));
    EXPECT_TRUE(pane().selection().markedNames().empty());
    pane().selection().selectParentRow();
    EXPECT_TRUE(press(key("space", {}, QStringLiteral(" ")))) << "taken on the parent row too";

    // The macOS preset binds the preview to Space: it previews and marks nothing.
    usePreset(BindingSet::Preset::macOS);
    pane().selection().focusEntry("report.txt");
    EXPECT_TRUE(press(key("space", {}, QStringLiteral(" "))));
    EXPECT_TRUE(pane().selection().markedNames().empty());
    // Has to be an assertion that ends the test, because the next line reads through the optional.
    ASSERT_TRUE(model->requests().quickLookURL());
    EXPECT_EQ(model->requests().quickLookURL()->toLocalFile().toStdString(),
              (folder() / "report.txt").string());
}

TEST_F(PaneKeyHandlersTest, TabSwitchesPanesOnlyWhenTheSwitchIsBoundToThatKey)
{
    ASSERT_TRUE(model->sides().focusedPaneIsLeft());
    EXPECT_TRUE(press(key("tab")));
    EXPECT_FALSE(model->sides().focusedPaneIsLeft());
    // Shift+Tab is a different binding from Tab and nothing is bound to it yet, so it is passed
    // on. The focus is then put back on the left by hand, ready for the next preset.
    EXPECT_FALSE(press(key("tab", {M::shift})));
    model->sides().setFocusedPaneIsLeft(true);

    usePreset(BindingSet::Preset::macOS); // Tab too: Alt+Tab belongs to the desktop
    EXPECT_TRUE(press(key("tab")));
    EXPECT_FALSE(model->sides().focusedPaneIsLeft());

    // Binding the command to Shift+Tab takes it away from plain Tab. The focus is on the right at
    // this point, so the switch is expected to bring it back to the left.
    model->shortcuts().setBinding(KeyBinding{"tab", {M::shift}}, AppCommand::switchPane);
    EXPECT_FALSE(press(key("tab")));
    EXPECT_TRUE(press(key("tab", {M::shift})));
    EXPECT_TRUE(model->sides().focusedPaneIsLeft());
}

TEST_F(PaneKeyHandlersTest, ForwardDeleteAsksForADeletionWithOrWithoutTargets)
{
    test::RequestRecorder requests(pane());
    // Leaves nothing to delete, yet the request must still be made. F8 differs here: on the parent
    // row it is passed on.
    pane().selection().selectParentRow();
    EXPECT_TRUE(press(key("deleteforward")));
    EXPECT_EQ(requests.count(PaneModel::Request::remove), 1);
    EXPECT_TRUE(press(key("deleteforward", {M::shift})));
    EXPECT_EQ(requests.count(PaneModel::Request::deletePermanently), 1);
    EXPECT_FALSE(press(key("deleteforward", {M::command})));
    EXPECT_FALSE(press(key("deleteforward", {M::option, M::shift})));
    // Still 1, so neither the permanent deletion nor the two refused combinations also asked for
    // an ordinary one.
    EXPECT_EQ(requests.count(PaneModel::Request::remove), 1);
}

TEST_F(PaneKeyHandlersTest, SelectionKeysWorkOutsideAQuickSearchOnly)
{
    pane().selection().focusEntry("e00.txt");
    pane().marks().replaceMarks({"e00.txt"});
    EXPECT_TRUE(press(typed(QStringLiteral("*"))));
    // The star inverts the marks: of 43 names only e00.txt was marked, so the other 42 are now.
    EXPECT_EQ(pane().selection().markedNames().size(), pane().entries().visibleEntries().names.size() - 1);
    // Brings back the marks as they were before the inversion.
    EXPECT_TRUE(press(typed(QStringLiteral("/"), {M::command})));
    EXPECT_EQ(pane().selection().markedNames(), std::vector<std::string>{"e00.txt"});
    EXPECT_TRUE(press(typed(QStringLiteral("+"))));
    EXPECT_EQ(pane().viewState().maskRequest(), PaneMaskRequest::select);
    EXPECT_TRUE(press(typed(QStringLiteral("-"))));
    EXPECT_EQ(pane().viewState().maskRequest(), PaneMaskRequest::deselect);

    // During a search "-" is part of the name looked for, and "+" (a symbol) is neither.
    EXPECT_TRUE(press(typed(QStringLiteral("e"))));
    EXPECT_TRUE(press(typed(QStringLiteral("-"))));
    EXPECT_EQ(pane().typeAhead().text(), "e-");
    // Clears the request left by the earlier "-", so that a new one made by "+" during the search
    // would show.
    pane().viewState().setMaskRequest(std::nullopt);
    EXPECT_FALSE(press(typed(QStringLiteral("+"))));
    EXPECT_EQ(pane().typeAhead().text(), "e-");
    EXPECT_EQ(pane().viewState().maskRequest(), std::nullopt);
}

TEST_F(PaneKeyHandlersTest, TypeAheadFindsCorrectsStepsAndEnds)
{
    pane().selection().focusEntry("e00.txt");
    EXPECT_TRUE(press(typed(QStringLiteral("r"))));
    EXPECT_TRUE(press(typed(QStringLiteral("E"), {M::shift})));
    EXPECT_EQ(cursor(), "report.txt");
    // The key is taken although nothing matches, and the letter joins the search text as "rEx".
    // The cursor stays on the last match, so one Backspace is enough to get back to a working
    // search.
    EXPECT_TRUE(press(typed(QStringLiteral("x")))) << "a letter that matches nothing";
    EXPECT_TRUE(pane().typeAhead().failed());
    EXPECT_EQ(cursor(), "report.txt");
    EXPECT_TRUE(press(key("delete")));
    EXPECT_EQ(pane().typeAhead().text(), "rE");
    EXPECT_FALSE(pane().typeAhead().failed());

    // "ré" matches "résumé.txt" ignoring accents; Down and Up step between the matches.
    EXPECT_TRUE(press(key("down")));
    EXPECT_EQ(cursor(), "résumé.txt");
    EXPECT_TRUE(press(key("up")));
    EXPECT_EQ(cursor(), "report.txt");
    // During a search Space is part of the text; outside one it marks the entry.
    EXPECT_TRUE(press(typed(QStringLiteral(" "))));
    EXPECT_EQ(pane().typeAhead().text(), "rE ");
    EXPECT_TRUE(press(key("escape")));
    EXPECT_EQ(pane().typeAhead().text(), "");
    // With the search ended there is nothing left for Escape to do, so it is passed on.
    EXPECT_FALSE(press(key("escape")));
}

TEST_F(PaneKeyHandlersTest, TypeAheadTakesLettersAndDigitsOfAnyScriptWithShiftAtMost)
{
    test::writeFile(folder() / "дом.txt", "x");
    // The new file is not in the listing until it is read again, and the search looks through
    // listed names.
    ASSERT_TRUE(test::finishes(pane().navigation().reload(false)));
    EXPECT_FALSE(press(typed(QStringLiteral("r"), {M::option})));
    EXPECT_FALSE(press(typed(QStringLiteral("r"), {M::command})));
    EXPECT_FALSE(press(typed(QStringLiteral(".")))) << "punctuation starts no search";
    EXPECT_EQ(pane().typeAhead().text(), "");
    EXPECT_TRUE(press(typed(QStringLiteral("д"))));
    EXPECT_EQ(cursor(), "дом.txt");
    EXPECT_TRUE(press(key("escape")));
    // The search for "д" was ended first, otherwise the digit would be added to it. Only the text
    // is checked, so the test does not depend on a name that matches.
    EXPECT_TRUE(press(typed(QStringLiteral("2"))));
    EXPECT_EQ(pane().typeAhead().text(), "2");
}

TEST_F(PaneKeyHandlersTest, BackspaceGoesUpOutsideASearch)
{
    // The key named "delete" is Backspace, and "deleteforward" is the other one. With a modifier
    // it does not go up.
    EXPECT_FALSE(press(key("delete", {M::command})));
    EXPECT_TRUE(press(key("delete")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane().location() == home.home().string(); }, 10000));
}

// The function keys: the key, whether the cursor stands on a file (else on the parent row), whether the
// key is taken, and what it asked for.
enum class Asked { nothing, edit, copy, move, newFolder, deletion };

struct FunctionKeyCase {
    const char *name;
    const char *key;
    bool onFile;
    bool functionKeysOn;
    KeyModifiers modifiers;
    // Kept apart from what was asked for: F3 on a file is taken but makes none of the requests
    // this test watches.
    bool taken;
    Asked asked;
};

class PaneFunctionKeyTest : public PaneKeyHandlersTest,
                            public testing::WithParamInterface<FunctionKeyCase> {};

TEST_P(PaneFunctionKeyTest, AsksOnlyWithTheTargetsItNeeds)
{
    test::RequestRecorder requests(pane());
    const FunctionKeyCase &row = GetParam();
    model->preferences().browsing().setUsesFunctionKeys(row.functionKeysOn);
    if (row.onFile) {
        // The execute bit is what makes F4 end in a refusal message instead of starting an editor.
        // The other keys on a file get the same file, and it makes no difference to them.
        fs::permissions(folder() / "e03.txt", fs::perms::owner_exec, fs::perm_options::add);
        pane().selection().focusEntry("e03.txt");
    } else {
        pane().selection().selectParentRow();
    }
    EXPECT_EQ(press(key(row.key, row.modifiers)), row.taken);
    const auto &pending = model->transfers().pendingTransfer();
    // Both operations are compared in every row, so a copy must not show up as a move, and a key
    // that asks for neither must leave no pending transfer of either kind.
    EXPECT_EQ(pending && pending->operation == TransferOperation::copy, row.asked == Asked::copy);
    EXPECT_EQ(pending && pending->operation == TransferOperation::move, row.asked == Asked::move);
    EXPECT_EQ(requests.count(PaneModel::Request::newFolder), row.asked == Asked::newFolder ? 1 : 0);
    EXPECT_EQ(requests.count(PaneModel::Request::remove), row.asked == Asked::deletion ? 1 : 0);
    // Editing a file with an execute bit is refused with a sentence once its mode is read; nothing is run.
    if (row.asked == Asked::edit)
        EXPECT_TRUE(QTest::qWaitFor([&] { return model->messages().operationFailure().has_value(); }, 10000));
    else
        EXPECT_EQ(model->messages().operationFailure(), std::nullopt);
    // Lets late work end first; otherwise a program started in the background could be missed by
    // the check below.
    ASSERT_TRUE(test::backgroundWorkSettled());
    EXPECT_TRUE(programs.lines().empty());
}

// F5, F6 and F8 need a target, so the parent row makes them pass on, while F7 creates something
// new and works there too. Shift+F5 shows that a modifier makes it another key, and F9 that not
// every function key has a handler.
INSTANTIATE_TEST_SUITE_P(
    Keys, PaneFunctionKeyTest,
    testing::Values(FunctionKeyCase{"F3OnAFile", "f3", true, true, {}, true, Asked::nothing},
                    FunctionKeyCase{"F3OnTheParentRow", "f3", false, true, {}, false, Asked::nothing},
                    FunctionKeyCase{"F4", "f4", true, true, {}, true, Asked::edit},
                    FunctionKeyCase{"F5OnAFile", "f5", true, true, {}, true, Asked::copy},
                    FunctionKeyCase{"F5OnTheParentRow", "f5", false, true, {}, false, Asked::nothing},
                    FunctionKeyCase{"F6OnAFile", "f6", true, true, {}, true, Asked::move},
                    FunctionKeyCase{"F6OnTheParentRow", "f6", false, true, {}, false, Asked::nothing},
                    FunctionKeyCase{"F7OnTheParentRow", "f7", false, true, {}, true, Asked::newFolder},
                    FunctionKeyCase{"F8OnAFile", "f8", true, true, {}, true, Asked::deletion},
                    FunctionKeyCase{"F8OnTheParentRow", "f8", false, true, {}, false, Asked::nothing},
                    FunctionKeyCase{"F5WithFunctionKeysOff", "f5", true, false, {}, false, Asked::nothing},
                    FunctionKeyCase{"F7WithFunctionKeysOff", "f7", true, false, {}, false, Asked::nothing},
                    FunctionKeyCase{"ShiftF5", "f5", true, true, {M::shift}, false, Asked::nothing},
                    FunctionKeyCase{"F9", "f9", true, true, {}, false, Asked::nothing}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(PaneKeyHandlersTest, EveryKeyGoesToTheRenameFieldDuringARenameInPlace)
{
    pane().selection().focusEntry("e05.txt");
    pane().viewState().setInlineRenameName("e05.txt");
    // Covers moving, opening, marking, switching panes, deleting, going up, a function key and
    // typing, since each has to stand back for the rename by itself.
    for (const PaneKey &pressed :
         {key("down"), key("end"), key("return"), key("space", {}, QStringLiteral(" ")), key("insert"),
          key("tab"), key("deleteforward"), key("delete"), key("escape"), key("f7"),
          typed(QStringLiteral("*")), typed(QStringLiteral("r"))})
        EXPECT_FALSE(press(pressed)) << pressed.press.keyName();
    EXPECT_EQ(cursor(), "e05.txt");
    EXPECT_TRUE(pane().selection().markedNames().empty());
    EXPECT_EQ(pane().typeAhead().text(), "");
    EXPECT_EQ(pane().location(), folder().string());
}

} // namespace
} // namespace corvane
