// The pane's cursor over what it shows: the ".." row, targets and paths, marks that the filter hides, and
// type-ahead with its idle time.

#include "Corvane/Pane/PaneDisplay.h"
#include "Corvane/Pane/PaneMarks.h"
#include "Corvane/Pane/PaneModel.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Pane/PaneSelection.h"
#include "Corvane/Pane/PaneTypeAhead.h"

#include "tests/Corvane/Pane/GatedPaneTest.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

namespace corvane {
namespace {

using test::fileEntry;
using test::folderEntry;
using test::GatedPaneTest;

// Drives one pane through its selection, marks, display, navigation and type-ahead, and checks
// after a step where the cursor stands, what is marked and which entries an operation would act
// on. These targets are the marked entries that are shown or, with no marks, the entry under the
// cursor, so a change to marks, filter or cursor can change them. A test begins with a listing
// given by hand, and the steps in it build on one another: marks, filter and search text left by
// one step are the start of the next. Entries are compared by name alone.
std::vector<std::string> namesOf(const std::vector<RemoteEntry> &entries)
{
    std::vector<std::string> names;
    for (const RemoteEntry &entry : entries)
        names.push_back(entry.name);
    return names;
}

// The mark on b.txt is set before the cursor goes to the parent row, so the empty marks that
// follow show that selecting this row clears them, not that there were none.
TEST_F(GatedPaneTest, TheParentRowHasNoTargetsAndOnlyAMoveDownLeavesIt)
{
    load({folderEntry("docs"), fileEntry("a.txt"), fileEntry("b.txt")});
    pane->marks().selectNames({"b.txt"});
    pane->selection().selectParentRow();
    EXPECT_TRUE(pane->selection().cursor().marks.empty());
    EXPECT_TRUE(pane->selection().targets().empty());
    EXPECT_FALSE(pane->selection().hasTargets());
    EXPECT_FALSE(pane->selection().cursorEntry().has_value());
    pane->marks().markItem();
    EXPECT_TRUE(pane->selection().cursor().marks.empty()) << "marking does nothing on the .. row";

    // There is no row above this one, so moving up changes nothing. The move down then asks to
    // extend the marks, yet lands on docs, the first entry, with nothing marked: the parent row
    // can't be the start of a marked range.
    pane->selection().moveCursorBy(-1, false);
    EXPECT_TRUE(pane->selection().isOnParentRow());
    pane->selection().moveCursorBy(1, true);
    EXPECT_FALSE(pane->selection().isOnParentRow());
    EXPECT_EQ(pane->selection().cursor().name, "docs");
    EXPECT_TRUE(pane->selection().cursor().marks.empty()) << "leaving the row does not extend";

    // A refresh that keeps the entries keeps the row; a fresh load leaves it.
    pane->selection().selectParentRow();
    answerWith({folderEntry("docs"), fileEntry("a.txt"), fileEntry("b.txt")},
               pane->navigation().reload(true));
    EXPECT_TRUE(pane->selection().isOnParentRow());
    load({folderEntry("docs")});
    EXPECT_FALSE(pane->selection().isOnParentRow());
}

TEST_F(GatedPaneTest, TargetsAreTheShownMarkedEntriesElseTheCursorsWithTheirPaths)
{
    load({folderEntry("docs"), fileEntry("b.txt"), fileEntry("d.txt"), fileEntry("evil/name")});
    pane->selection().focusEntry("d.txt");
    EXPECT_EQ(namesOf(pane->selection().targets()), std::vector<std::string>{"d.txt"});
    EXPECT_EQ(pane->selection().targetPaths(), std::vector<std::string>{"/srv/d.txt"});

    // The marks are given with evil/name first, while the targets come back with b.txt first, so
    // the order of marking has no say. The slash in evil/name keeps it from getting a path, but it
    // still counts as a target.
    pane->marks().replaceMarks({"evil/name", "b.txt"});
    // The outer parentheses are needed: without them the preprocessor takes the comma between the
    // braces as the start of another macro argument.
    EXPECT_EQ(namesOf(pane->selection().targets()), (std::vector<std::string>{"b.txt", "evil/name"}));
    EXPECT_EQ(pane->selection().targetPaths(), std::vector<std::string>{"/srv/b.txt"})
        << "an unsafe name has no path";
    // Both marked entries are files, so the answer falls back to the folder the pane shows. Once
    // docs alone is marked, the answer is the path of docs itself.
    EXPECT_EQ(pane->selection().targetFolderOrLocation(), "/srv");

    pane->marks().replaceMarks({"docs"});
    EXPECT_EQ(pane->selection().targetFolderOrLocation(), "/srv/docs");

    // Marks the filter hides stay, but are no targets; inverting drops them.
    pane->marks().replaceMarks({"b.txt", "d.txt"});
    // The filter leaves docs and d.txt on show. Inverting works on these two: d.txt loses its
    // mark, docs gets one, and the hidden b.txt drops out. Restoring brings back the set from
    // before the inversion, the hidden b.txt included.
    pane->display().setFilter("d");
    EXPECT_EQ(pane->selection().markedNames(), std::vector<std::string>{"d.txt"});
    pane->marks().invertSelection();
    EXPECT_EQ(pane->selection().cursor().marks, (decltype(pane->selection().cursor().marks){"docs"}));
    pane->marks().restoreSelection();
    EXPECT_EQ(pane->selection().cursor().marks,
              (decltype(pane->selection().cursor().marks){"b.txt", "d.txt"}));
}

TEST_F(GatedPaneTest, OnlyMarkedFollowsTheMarksAndTheFilterMovesTheCursorToWhatIsShown)
{
    load({fileEntry("a"), fileEntry("b"), fileEntry("c")});
    // Nothing is marked yet, so no row is shown. Marking b must then bring it up without another
    // call to the display.
    pane->display().setShowsOnlyMarked(true);
    EXPECT_TRUE(visibleNames().empty());
    pane->marks().replaceMarks({"b"});
    EXPECT_EQ(visibleNames(), std::vector<std::string>{"b"}) << "the marks are part of the cache key";

    pane->display().setShowsOnlyMarked(false);
    pane->selection().focusEntry("a");
    // The cursor stands on a, which this filter hides, so it moves to c, the one row left.
    pane->display().setFilter("c");
    EXPECT_EQ(pane->selection().cursor().name, "c");

    // Hiding dot-files leaves the cursor where it stands.
    pane->display().setFilter("");
    load({fileEntry(".env"), fileEntry("x")});
    // The dot-file is on show while it takes the cursor and is hidden afterwards. Unlike the
    // filter above, this keeps the cursor's name although no row shows it.
    pane->display().setShowsHiddenFiles(true);
    pane->selection().focusEntry(".env");
    pane->display().setShowsHiddenFiles(false);
    EXPECT_EQ(pane->selection().cursor().name, ".env");
}

// An operation acts on what the person sees marked or under the cursor, never on a row they left: the
// mark of a plain click goes with the cursor when the keyboard moves it elsewhere.
TEST_F(GatedPaneTest, AClickedRowLeftByTheKeyboardIsNoLongerATarget)
{
    load({fileEntry("apple"), fileEntry("banana"), fileEntry("cherry")});
    pane->marks().clickWithModifiers("apple", 0);
    EXPECT_EQ(namesOf(pane->selection().targets()), std::vector<std::string>{"apple"});

    pane->typeAhead().type("c", ListingSearch::Scope::prefix);
    EXPECT_EQ(namesOf(pane->selection().targets()), std::vector<std::string>{"cherry"})
        << "type-ahead left the click";
    // Ends the search, so that the next change of target comes from the arrow key alone.
    pane->typeAhead().end();

    pane->marks().clickWithModifiers("apple", 0);
    pane->selection().moveCursorBy(1, false);
    EXPECT_EQ(namesOf(pane->selection().targets()), std::vector<std::string>{"banana"})
        << "an arrow key left the click";

    // Marks made on purpose stay where they are.
    pane->marks().clickWithModifiers("apple", PaneMarks::commandModifier);
    // The cursor ends on cherry, but a mark goes before the cursor, so apple stays the only
    // target.
    pane->selection().moveCursorToLast(false);
    EXPECT_EQ(namesOf(pane->selection().targets()), std::vector<std::string>{"apple"});
}

TEST_F(GatedPaneTest, TypeAheadJumpsToMatchesStepsWithWrapAroundAndExpires)
{
    // Unsorted keeps the order of the listing, which the steps below rely on: b comes first and
    // gets the cursor, and apple stands before avocado.
    pane->display().setSortKey(PaneSortKey::unsorted);
    load({fileEntry("b"), fileEntry("apple"), fileEntry("avocado"), fileEntry("\u00C9clair")});
    const auto prefix = ListingSearch::Scope::prefix;
    EXPECT_EQ(pane->selection().cursor().name, "b");

    pane->typeAhead().type("a", prefix);
    EXPECT_EQ(pane->selection().cursor().name, "apple");
    // The call takes the whole search text, not one more letter: "av" replaces "a" here, as "a"
    // replaces "av" next.
    pane->typeAhead().type("av", prefix);
    EXPECT_EQ(pane->selection().cursor().name, "avocado");
    pane->typeAhead().type("a", prefix);
    EXPECT_EQ(pane->selection().cursor().name, "avocado") << "the current entry still matches";
    // After avocado comes only the entry with the accent, which doesn't match "a", so the search
    // goes on from the top, passes b and stops at apple.
    pane->typeAhead().step(1, prefix);
    EXPECT_EQ(pane->selection().cursor().name, "apple") << "wraps around";

    // No name begins with "ax": the search is marked as failed and the cursor stays. Taking back
    // one letter leaves "a", which apple matches, and clears the failure.
    pane->typeAhead().type("ax", prefix);
    EXPECT_TRUE(pane->typeAhead().failed());
    EXPECT_EQ(pane->selection().cursor().name, "apple");
    pane->typeAhead().backspace(prefix);
    EXPECT_FALSE(pane->typeAhead().failed());
    EXPECT_EQ(pane->typeAhead().text(), "a");

    pane->typeAhead().type("e", prefix);
    EXPECT_EQ(pane->selection().cursor().name, "\u00C9clair") << "case and accents are ignored";
    // No name begins with "cad", but avocado has it inside, so the same text fails in one scope
    // and matches in the other.
    pane->typeAhead().type("cad", ListingSearch::Scope::prefix);
    EXPECT_TRUE(pane->typeAhead().failed());
    pane->typeAhead().type("cad", ListingSearch::Scope::anywhere);
    EXPECT_EQ(pane->selection().cursor().name, "avocado");

    // The text lives on for two seconds after the last keystroke.
    QElapsedTimer sinceKeystroke;
    sinceKeystroke.start();
    QTest::qWait(1000); // halfway through the text's two seconds: time itself is what is checked
    EXPECT_EQ(pane->typeAhead().text(), "cad");
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->typeAhead().text().empty(); }, 5000));
    // The clock starts just after the last keystroke and can therefore read a little less than the
    // two seconds; the bound of 1800 leaves room for that.
    EXPECT_GE(sinceKeystroke.elapsed(), 1800);
    EXPECT_FALSE(pane->typeAhead().failed());
    EXPECT_EQ(pane->selection().cursor().name, "avocado");

    // A fresh load ends a search in progress.
    pane->typeAhead().type("b", prefix);
    load({fileEntry("b")});
    EXPECT_TRUE(pane->typeAhead().text().empty());
}

} // namespace
} // namespace corvane
