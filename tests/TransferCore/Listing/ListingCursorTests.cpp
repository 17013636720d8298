/*
 * Drives a cursor and its marks through a list of shown names and checks where they end up. The
 * cursor is kept as a name, not a row number, so the calls that depend on rows are given the shown
 * names each time. A table row holds steps to run on a fresh cursor; the order of the steps
 * matters, because the anchor of a range, the passing mark of a plain click and the previous marks
 * carry over from one call to the next. Further tests cover a list that changes, the names an
 * action applies to, equality and file extensions.
 */
#include "TransferCore/Listing/ListingCursor.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corvane {
namespace {

using Move = ListingCursor::Move;
using Click = ListingCursor::Click;
using Direction = ListingCursor::Direction;
using MarkChange = ListingCursor::MarkChange;
using Names = std::vector<std::string>;

// Six rows at positions 0 to 5, shared by the tests below as the shown names or as the order
// before a change.
const Names rows{"a", "b", "c", "d", "e", "f"};

// Nothing is sorted here: the names come out in the set's own order, and the expected marks have
// to be written in that order.
std::vector<std::string> sorted(const NameSet &set)
{
    return {set.begin(), set.end()};
}

// One row: a cursor built and driven over the shown names, and where it ends up.
struct CursorCase {
    // Becomes part of the test's name, so it has to be unique and made of letters, digits and
    // underscores.
    const char *label;
    // Takes the cursor by reference, so a row can either replace it with one that has a name and
    // marks or go on from the empty one.
    std::function<void(ListingCursor &cursor, const Names &names)> steps;
    // No value means that the cursor is on no entry at the end.
    std::optional<std::string> name;
    Names marks; // sorted
    // Last and with a default, so that a row over the six letters can leave it out.
    Names names = rows;
};

class ListingCursorTest : public testing::TestWithParam<CursorCase> {};

TEST_P(ListingCursorTest, EndsOnTheRowWithTheMarks)
{
    // Starts with no name and no marks; rows that don't assign a cursor of their own depend on
    // this state.
    ListingCursor cursor;
    GetParam().steps(cursor, GetParam().names);
    EXPECT_EQ(cursor.name, GetParam().name);
    EXPECT_EQ(sorted(cursor.marks), GetParam().marks);
}

INSTANTIATE_TEST_SUITE_P(Rows, ListingCursorTest,
                         testing::Values(CursorCase{"shiftDownThreeTimesMarksARangeOnTopOfEarlierMarks",
                                                    [](ListingCursor &c, const Names &n) {
                                                        // The range runs from the row where extending began
                                                        // to the cursor, both included: three steps from "b"
                                                        // reach "e" and mark "b" to "e". "f" was marked
                                                        // before and stays marked beside the range.
                                                        c = ListingCursor("b", {"f"});
                                                        for (int i = 0; i < 3; ++i)
                                                            c.moveBy(1, Move::extending, n);
                                                    },
                                                    "e",
                                                    {"b", "c", "d", "e", "f"}},
                                         CursorCase{"shiftUpThenShrinksTheRangeAndKeepsEarlierMarks",
                                                    [](ListingCursor &c, const Names &n) {
                                                        c = ListingCursor("b", {"f"});
                                                        for (int i = 0; i < 3; ++i)
                                                            c.moveBy(1, Move::extending, n);
                                                        // Stepping back from "e" to "d" lays the range anew
                                                        // as "b" to "d", so "e" loses its mark. "f" keeps
                                                        // its mark because it was there before the range
                                                        // began.
                                                        c.moveBy(-1, Move::extending, n);
                                                    },
                                                    "d",
                                                    {"b", "c", "d", "f"}},
                                         CursorCase{"plainMoveFromNoCursorStartsAtTheTop",
                                                    [](ListingCursor &c, const Names &n) {
                                                        // Without a cursor the move counts from the first
                                                        // row, so one step down lands on "b" and not on "a".
                                                        c.moveBy(1, Move::plain, n);
                                                    },
                                                    "b",
                                                    {}},
                                         CursorCase{"moveIsClampedAtTheEnds",
                                                    [](ListingCursor &c, const Names &n) {
                                                        c = ListingCursor("e", {});
                                                        // From position 4 a move of 20 would reach 24; it
                                                        // stops at 5, the last row, and doesn't wrap round.
                                                        c.moveBy(20, Move::plain, n);
                                                    },
                                                    "f",
                                                    {}},
                                         CursorCase{"extendingHomeMarksUpToTheTop",
                                                    [](ListingCursor &c, const Names &n) {
                                                        c = ListingCursor("c", {});
                                                        // The jump marks every row it crosses, with the
                                                        // starting row "c" and the first row both included.
                                                        c.moveToFirst(Move::extending, n);
                                                    },
                                                    "a",
                                                    {"a", "b", "c"}},
                                         CursorCase{"plainClickMarksItsEntryAlone",
                                                    [](ListingCursor &c, const Names &n) {
                                                        c = ListingCursor("a", {"a", "e"});
                                                        // A plain click replaces the marks: "a" and "e" lose
                                                        // theirs, and only the clicked entry is marked.
                                                        c.click("c", Click::plain, n);
                                                    },
                                                    "c",
                                                    {"c"}},
                                         CursorCase{"downAfterAPlainClickClearsItsMark",
                                                    [](ListingCursor &c, const Names &n) {
                                                        // The mark left by a plain click is a passing one.
                                                        // It goes when a plain move takes the cursor to
                                                        // another row, so nothing is marked on "d".
                                                        c.click("c", Click::plain, n);
                                                        c.moveBy(1, Move::plain, n);
                                                    },
                                                    "d",
                                                    {}},
                                         CursorCase{"movingOntoTheClickedEntryKeepsItsMark",
                                                    [](ListingCursor &c, const Names &n) {
                                                        c.click("c", Click::plain, n);
                                                        // Moving to the entry the cursor is already on
                                                        // doesn't count as leaving it, so the passing mark
                                                        // stays.
                                                        c.moveTo("c");
                                                    },
                                                    "c",
                                                    {"c"}},
                                         CursorCase{
                                             "leavingTheClickedEntryAfterLandingOnItAgainClearsItsMark",
                                             [](ListingCursor &c, const Names &n) {
                                                 c.click("c", Click::plain, n);
                                                 // Landing on "c" again must not turn its passing
                                                 // mark into a lasting one. Only then does the move
                                                 // to "e" still clear it.
                                                 c.moveTo("c");
                                                 c.moveTo("e");
                                             },
                                             "e",
                                             {}},
                                         CursorCase{"downOnTheClickedLastRowThenUpClearsItsMark",
                                                    [](ListingCursor &c, const Names &n) {
                                                        c.click("f", Click::plain, n);
                                                        // There is no row below "f", so this move leaves the
                                                        // cursor where it is and the mark stays a passing
                                                        // one. The next move does leave the row, and clears
                                                        // it.
                                                        c.moveBy(1, Move::plain, n);
                                                        c.moveBy(-1, Move::plain, n);
                                                    },
                                                    "e",
                                                    {}},
                                         CursorCase{"homeOnTheClickedFirstRowThenDownClearsItsMark",
                                                    [](ListingCursor &c, const Names &n) {
                                                        c.click("a", Click::plain, n);
                                                        // The same at the top: the cursor is already on the
                                                        // first row, so this changes nothing, and the step
                                                        // down to "b" then clears the mark of "a".
                                                        c.moveToFirst(Move::plain, n);
                                                        c.moveBy(1, Move::plain, n);
                                                    },
                                                    "b",
                                                    {}},
                                         CursorCase{"togglingClickAfterAPlainClickKeepsBothThroughDown",
                                                    [](ListingCursor &c, const Names &n) {
                                                        c.click("c", Click::plain, n);
                                                        // A toggling click makes the earlier click's mark a
                                                        // lasting one. Both "c" and "e" are therefore still
                                                        // marked after the plain move down to "f", which
                                                        // would otherwise have cleared "c".
                                                        c.click("e", Click::toggling, n);
                                                        c.moveBy(1, Move::plain, n);
                                                    },
                                                    "f",
                                                    {"c", "e"}},
                                         CursorCase{"shiftClickMarksFromThePlainClick",
                                                    [](ListingCursor &c, const Names &n) {
                                                        // The plain click also sets the anchor, so the
                                                        // extending click marks from "b" to "e", both
                                                        // included.
                                                        c.click("b", Click::plain, n);
                                                        c.click("e", Click::extending, n);
                                                    },
                                                    "e",
                                                    {"b", "c", "d", "e"}},
                                         CursorCase{"secondShiftClickShrinksAndFlipsTheSameRange",
                                                    [](ListingCursor &c, const Names &n) {
                                                        c.click("b", Click::plain, n);
                                                        c.click("e", Click::extending, n);
                                                        // The anchor stays on "b" through both extending
                                                        // clicks. The second lays the range anew from there,
                                                        // now upwards to "a", and "c", "d" and "e" lose the
                                                        // marks the first one gave them.
                                                        c.click("a", Click::extending, n);
                                                    },
                                                    "a",
                                                    {"a", "b"}},
                                         CursorCase{"shiftClickAfterTogglingAddsToTheToggledMarks",
                                                    [](ListingCursor &c, const Names &n) {
                                                        c = ListingCursor("a", {"a"});
                                                        // The toggling click marks "c" and puts the anchor
                                                        // there. The extending click then adds "c" to "e" to
                                                        // what was marked, so "a" keeps its mark although it
                                                        // lies outside the range.
                                                        c.click("c", Click::toggling, n);
                                                        c.click("e", Click::extending, n);
                                                    },
                                                    "e",
                                                    {"a", "c", "d", "e"}},
                                         CursorCase{"shiftClickWithoutAnAnchorStartsAtTheCursor",
                                                    [](ListingCursor &c, const Names &n) {
                                                        // A cursor built this way has no anchor yet, so the
                                                        // range starts at the cursor's own row and runs up
                                                        // from "d" to "b". The earlier mark on "a" stays.
                                                        c = ListingCursor("d", {"a"});
                                                        c.click("b", Click::extending, n);
                                                    },
                                                    "b",
                                                    {"a", "b", "c", "d"}},
                                         CursorCase{"clickOnANameNotShownDoesNothing",
                                                    [](ListingCursor &c, const Names &n) {
                                                        c = ListingCursor("a", {"b"});
                                                        // The name is looked up among the shown ones before
                                                        // anything changes. Even the mark on "b" stays,
                                                        // which a plain click on a shown name would have
                                                        // removed.
                                                        c.click("z", Click::plain, n);
                                                    },
                                                    "a",
                                                    {"b"}},
                                         CursorCase{"markAndMoveDownOnTheLastRowStaysThere",
                                                    [](ListingCursor &c, const Names &n) {
                                                        c = ListingCursor("f", {});
                                                        // The mark is set although there is no row to move
                                                        // down to.
                                                        c.markAndMoveDown(n);
                                                    },
                                                    "f",
                                                    {"f"}},
                                         CursorCase{"markAndMoveDownTogglesAndMoves",
                                                    [](ListingCursor &c, const Names &n) {
                                                        c = ListingCursor("b", {"b"});
                                                        // The first call finds "b" marked, unmarks it and
                                                        // moves to "c"; the second marks "c" and moves to
                                                        // "d". The mark is toggled on the row being left,
                                                        // not on the one reached.
                                                        c.markAndMoveDown(n);
                                                        c.markAndMoveDown(n);
                                                    },
                                                    "d",
                                                    {"c"}},
                                         CursorCase{"markAndMoveDownOffTheListDoesNothing",
                                                    [](ListingCursor &c, const Names &n) {
                                                        c = ListingCursor("z", {});
                                                        // With the cursor on a name that isn't shown there
                                                        // is no row to move from, and the name isn't marked
                                                        // either.
                                                        c.markAndMoveDown(n);
                                                    },
                                                    "z",
                                                    {}},
                                         CursorCase{"markItemWithoutACursorMarksTheFirst",
                                                    [](ListingCursor &c, const Names &n) { c.markItem(n); },
                                                    "a",
                                                    {"a"}},
                                         CursorCase{"markItemTogglesAHiddenCursorEntryToo",
                                                    [](ListingCursor &c, const Names &n) {
                                                        c = ListingCursor("z", {"z"});
                                                        // Unlike marking with a move down, this needs no
                                                        // row: it toggles the cursor's name even when that
                                                        // isn't shown, so here the mark on "z" goes away.
                                                        c.markItem(n);
                                                    },
                                                    "z",
                                                    {}},
                                         CursorCase{"goToMarkedForwardFromTheLastMarkedChangesNothing",
                                                    [](ListingCursor &c, const Names &n) {
                                                        c = ListingCursor("d", {"b", "d"});
                                                        // The search starts below the cursor's row and
                                                        // doesn't wrap round to "b", so with nothing marked
                                                        // on "e" or "f" the cursor stays.
                                                        c.goToMarked(Direction::forward, n);
                                                    },
                                                    "d",
                                                    {"b", "d"}},
                                         CursorCase{"goToMarkedBackwardFindsTheNearestAbove",
                                                    [](ListingCursor &c, const Names &n) {
                                                        c = ListingCursor("f", {"b", "d"});
                                                        // Going up from "f", the search passes "e" and stops
                                                        // at "d", the first marked row it meets, before it
                                                        // gets to "b".
                                                        c.goToMarked(Direction::backward, n);
                                                    },
                                                    "d",
                                                    {"b", "d"}},
                                         CursorCase{"goToMarkedBackwardFromNoCursorStartsAtTheBottom",
                                                    [](ListingCursor &c, const Names &n) {
                                                        c = ListingCursor(std::nullopt, {"b", "d"});
                                                        // Without a cursor a backward search takes in the
                                                        // whole list from the last row up, so it finds "d"
                                                        // before "b".
                                                        c.goToMarked(Direction::backward, n);
                                                    },
                                                    "d",
                                                    {"b", "d"}},
                                         CursorCase{"selectNamesReplacesTheMarksWithTheShownOnes",
                                                    [](ListingCursor &c, const Names &n) {
                                                        c = ListingCursor("c", {"b"});
                                                        // Names that aren't shown can't be marked and are
                                                        // returned, sorted and not in the order given. The
                                                        // extra parentheses keep the macro from splitting
                                                        // its argument at the comma inside the braces.
                                                        EXPECT_EQ(c.selectNames({"z", "a", "y"}, n),
                                                                  (Names{"y", "z"}));
                                                    },
                                                    "c",
                                                    {"a"}},
                                         CursorCase{"restoringTwiceReturnsToTheMarksBeforeTheFirstRestore",
                                                    [](ListingCursor &c, const Names &) {
                                                        c = ListingCursor("a", {"a"});
                                                        // Replacing the marks keeps the old ones, here "a",
                                                        // as the previous marks. Each restore swaps the two
                                                        // sets, so the first brings back "a" and the second
                                                        // returns to "b" and "c".
                                                        c.setMarks({"b", "c"});
                                                        c.restorePreviousMarks();
                                                        EXPECT_EQ(sorted(c.marks), Names{"a"});
                                                        c.restorePreviousMarks();
                                                    },
                                                    "a",
                                                    {"b", "c"}},
                                         CursorCase{"singleMarksAndClicksNeverWriteThePreviousMarks",
                                                    [](ListingCursor &c, const Names &n) {
                                                        c = ListingCursor("a", {"a"});
                                                        c.setMarks({"b"});
                                                        // None of the next three steps may touch the
                                                        // previous marks, which setMarks left as "a". The
                                                        // restore therefore goes back past all of them at
                                                        // once, while the cursor stays on "f", where the
                                                        // extending move put it.
                                                        c.toggleMark("c");
                                                        c.click("e", Click::toggling, n);
                                                        c.moveBy(1, Move::extending, n);
                                                        c.restorePreviousMarks();
                                                    },
                                                    "f",
                                                    {"a"}},
                                         CursorCase{"sameExtensionIgnoresCaseAndNotTheLongerExtension",
                                                    [](ListingCursor &c, const Names &n) {
                                                        c = ListingCursor("A.JPG", {"notes"});
                                                        // The extension compared is "jpg" in lower case, so
                                                        // "b.jpg" and "d.Jpg" match and "c.jpeg" doesn't.
                                                        // "notes" has no extension, but it was marked
                                                        // before, and adding leaves earlier marks alone.
                                                        c.markSameExtension("A.JPG", MarkChange::add, n);
                                                    },
                                                    "A.JPG",
                                                    {"A.JPG", "b.jpg", "d.Jpg", "notes"},
                                                    {"A.JPG", "b.jpg",
                                                     "c.jpeg", "d.Jpg", ".zshrc", "Makefile", "notes"}},
                                         CursorCase{"sameExtensionOfADotFileIsNoExtension",
                                                    [](ListingCursor &c, const Names &n) {
                                                        // The dot that starts ".zshrc" opens no extension,
                                                        // so the names without one match it: "Makefile" and
                                                        // "notes". The call marks without moving, so the
                                                        // cursor is still on no entry.
                                                        c.markSameExtension(".zshrc", MarkChange::add, n);
                                                    },
                                                    std::nullopt,
                                                    {".zshrc", "Makefile", "notes"},
                                                    {"A.JPG", "b.jpg", ".zshrc", "Makefile", "notes"}},
                                         CursorCase{"sameExtensionRemoves",
                                                    [](ListingCursor &c, const Names &n) {
                                                        c = ListingCursor(std::nullopt,
                                                                          {"A.JPG", "b.jpg", "notes"});
                                                        // The name given serves only for its extension and
                                                        // needn't be shown. Both names ending in "jpg" lose
                                                        // their marks in either case, and "notes" keeps its
                                                        // own.
                                                        c.markSameExtension("x.jpg", MarkChange::remove, n);
                                                    },
                                                    std::nullopt,
                                                    {"notes"},
                                                    {"A.JPG", "b.jpg", "notes"}},
                                         CursorCase{"composedCursorNameFindsItsDecomposedRow",
                                                    [](ListingCursor &c, const Names &n) {
                                                        // The cursor holds "é" as one character and the row
                                                        // holds "e" with a combining accent, yet the two
                                                        // count as the same name, so the step goes from
                                                        // position 1 to "d". The expected marks are compared
                                                        // byte by byte, so the mark must have the row's
                                                        // spelling and not the cursor's.
                                                        c = ListingCursor("caf\u00e9", {});
                                                        c.moveBy(1, Move::extending, n);
                                                    },
                                                    "d",
                                                    {"cafe\u0301", "d"},
                                                    {"a", "cafe\u0301", "d"}}),
                         [](const auto &info) { return std::string(info.param.label); });

// Keeping the cursor on a shown entry after the shown names changed.
struct KeepValidCase {
    const char *label;
    std::optional<std::string> name;
    Names names;
    // The shown names as they stood before the change, from which the neighbours of a vanished
    // entry are worked out.
    Names previousOrder;
    std::optional<std::string> expected;
};

class KeepValidTest : public testing::TestWithParam<KeepValidCase> {};

TEST_P(KeepValidTest, PutsTheCursorOnANeighbourAndKeepsTheMarks)
{
    // "gone" is among no row's shown names, so the check on the marks proves that entries no
    // longer shown keep theirs.
    ListingCursor cursor(GetParam().name, {"gone"});
    // Set by hand, since a cursor built from a name and marks starts without an anchor.
    cursor.anchor = "b";
    cursor.keepValid(GetParam().names, GetParam().previousOrder);
    EXPECT_EQ(cursor.name, GetParam().expected);
    EXPECT_EQ(sorted(cursor.marks), (Names{"gone"}));
    // The anchor is expected to last only if the cursor stayed on its entry. A cursor that had to
    // move, that was placed for the first time or that was lost drops it.
    const bool untouched = GetParam().name && GetParam().expected == GetParam().name;
    EXPECT_EQ(cursor.anchor.has_value(), untouched);
}

// A vanished entry is replaced by the first name after it in the old order that is still shown,
// then by the nearest one before it, and failing both by the first shown name. With "c" gone and
// only "a" and "f" left, the search passes "d" and "e" and takes "f". With "d" gone and "a" and
// "b" left nothing follows, so it goes back past "c" to "b".
INSTANTIATE_TEST_SUITE_P(
    Rows, KeepValidTest,
    testing::Values(
        KeepValidCase{"shownEntryStays", "c", {"a", "c"}, rows, "c"},
        KeepValidCase{"removedEntryGoesToTheNextOfTheOldOrder", "c", {"a", "b", "d", "e"}, rows, "d"},
        KeepValidCase{"nextCanBeFurtherDown", "c", {"a", "f"}, rows, "f"},
        KeepValidCase{"removedLastEntryGoesToTheOneBefore", "f", {"a", "b", "c", "d", "e"}, rows, "e"},
        KeepValidCase{"nothingAfterMeansTheNearestBefore", "d", {"a", "b"}, rows, "b"},
        KeepValidCase{"nothingOfTheOldOrderLeftGoesToTheFirst", "c", {"x", "y"}, rows, "x"},
        KeepValidCase{"emptyPreviousOrderGoesToTheFirst", "c", {"x", "y"}, {}, "x"},
        KeepValidCase{"noCursorGoesToTheFirst", std::nullopt, {"x", "y"}, rows, "x"},
        KeepValidCase{"nothingShownLeavesNoCursor", "c", {}, rows, std::nullopt}),
    [](const auto &info) { return std::string(info.param.label); });

TEST(ListingCursorTargetsTest, AreTheMarkedShownNamesElseTheCursor)
{
    // Names come out in the order of the listing, not of the marks, and a marked name that isn't
    // shown is left out.
    EXPECT_EQ(ListingCursor("d", {"e", "b", "hidden"}).targets(rows), (Names{"b", "e"}));
    EXPECT_EQ(ListingCursor("d", {}).targets(rows), Names{"d"});
    // A cursor on a name that isn't shown gives no target, so the result can be empty and callers
    // have to expect that.
    EXPECT_EQ(ListingCursor("gone", {}).targets(rows), Names{});
    // Marks count only where they are shown: with just a hidden one, the cursor's entry is taken
    // as if nothing were marked.
    EXPECT_EQ(ListingCursor("d", {"hidden"}).targets(rows), Names{"d"});
    // Given as the listing spells them, whatever spelling the marks hold.
    EXPECT_EQ(ListingCursor("x", {"caf\u00e9"}).targets(Names{"cafe\u0301", "x"}), Names{"cafe\u0301"});
}

TEST(ListingCursorEqualityTest, ComparesNamesByCanonicalEquivalence)
{
    // Both hold the same text, one with "é" as a single character and one as "e" with a combining
    // accent. Their bytes differ, so a plain comparison of strings would call them unequal.
    ListingCursor composed("caf\u00e9", {"\u00e9t\u00e9"});
    ListingCursor decomposed("cafe\u0301", {"e\u0301te\u0301"});
    EXPECT_EQ(composed, decomposed);
    // Gives the cursor the marks it already has, so that only the previous marks can make the
    // difference.
    decomposed.setMarks(decomposed.marks);
    EXPECT_NE(composed, decomposed); // previous marks now present on one side only
}

struct ExtensionCase {
    const char *label;
    std::string name;
    std::string extension;
};

class LowercasedExtensionTest : public testing::TestWithParam<ExtensionCase> {};

// Only the last dot counts, and only with something before and after it: ".zshrc" and "name." have
// no extension, while ".config.json" has "json".
TEST_P(LowercasedExtensionTest, FollowsTheFileNameRule)
{
    EXPECT_EQ(lowercasedExtension(GetParam().name), GetParam().extension);
}

// The result is composed as well as lowercased: "E" with a combining accent comes out as the
// single character "é". Extensions that differ only in case or in how an accent is spelled
// therefore give equal strings.
INSTANTIATE_TEST_SUITE_P(
    Rows, LowercasedExtensionTest,
    testing::Values(ExtensionCase{"capitals", "photo.JPG", "jpg"},
                    ExtensionCase{"lastDotOnly", "backup.tar.gz", "gz"},
                    ExtensionCase{"noDot", "Makefile", ""}, ExtensionCase{"dotFile", ".zshrc", ""},
                    ExtensionCase{"dotFileWithExtension", ".config.json", "json"},
                    ExtensionCase{"trailingDot", "name.", ""},
                    ExtensionCase{"accentedCapitalsComposed", "Summer.\u00c9T\u00c9", "\u00e9t\u00e9"},
                    ExtensionCase{"decomposedComesOutComposed", "x.E\u0301", "\u00e9"}),
    [](const auto &info) { return std::string(info.param.label); });

} // namespace
} // namespace corvane
