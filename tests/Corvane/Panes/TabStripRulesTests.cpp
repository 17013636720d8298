/*
 * Checks the decisions behind a strip of tabs as plain functions, with no widget or event loop.
 * Indexes, optional targets and texts go in, and the expected flags, marker side or index come
 * out. The drag rules belong together: a dropped text is resolved to a tab's index, the marker
 * shows where that tab would land, and leaving a cell may clear the target. The tests share no
 * state.
 */
#include "Corvane/Panes/TabStripRules.h"

#include <gtest/gtest.h>

#include <cctype>

namespace corvane {
namespace {

using TabStripRules::MarkerSide;
using TabStripRules::MenuEnabling;

// The first flag falls at index 0 and the second at the last index, here 2 of 3. The other two
// depend on the count alone and need a second tab.
TEST(TabStripRulesTest, MenuEntriesNeedANeighbourOrASecondTab)
{
    EXPECT_EQ(TabStripRules::menuEnabling(0, 1), (MenuEnabling{false, false, false, false}));
    EXPECT_EQ(TabStripRules::menuEnabling(0, 3), (MenuEnabling{false, true, true, true}));
    EXPECT_EQ(TabStripRules::menuEnabling(1, 3), (MenuEnabling{true, true, true, true}));
    EXPECT_EQ(TabStripRules::menuEnabling(2, 3), (MenuEnabling{true, false, true, true}));
}

// An empty `dragged` is a drag that did not start from one of these tabs; such a drag gets no
// marker even over its target.
struct MarkerCase {
    const char *name;
    std::int64_t cell;
    std::optional<std::int64_t> target;
    std::optional<std::int64_t> dragged;
    MarkerSide expected;
};

class TabStripMarkerTest : public testing::TestWithParam<MarkerCase> {};

TEST_P(TabStripMarkerTest, ShowsOnTheSideTheTabWillLand)
{
    EXPECT_EQ(TabStripRules::markerSide(GetParam().cell, GetParam().target, GetParam().dragged),
              GetParam().expected);
}

// Only the target cell has a marker. Tab 0 over cell 2 moves right and lands after it; tab 2 over
// cell 0 moves left and lands before it.
INSTANTIATE_TEST_SUITE_P(Rows, TabStripMarkerTest,
                         testing::Values(MarkerCase{"fromTheLeftLandsAfter", 2, 2, 0, MarkerSide::trailing},
                                         MarkerCase{"fromTheRightLandsBefore", 0, 0, 2, MarkerSide::leading},
                                         MarkerCase{"overItsOwnCell", 1, 1, 1, MarkerSide::none},
                                         MarkerCase{"targetElsewhere", 1, 2, 0, MarkerSide::none},
                                         MarkerCase{"foreignDrag", 1, 1, std::nullopt, MarkerSide::none}),
                         [](const auto &info) { return info.param.name; });

TEST(TabStripRulesTest, LeavingACellClearsOnlyItsOwnTarget)
{
    EXPECT_EQ(TabStripRules::targetAfterLeaving(1, 1), std::nullopt);
    // Cell 1 is left when the target is already 2, so the newer target has to survive.
    EXPECT_EQ(TabStripRules::targetAfterLeaving(2, 1), 2) << "the next cell was entered first";
}

TEST(TabStripRulesTest, OnlyTheTextOfOneOfTheseTabsIsAccepted)
{
    const Uuid first = Uuid::random();
    const Uuid second = Uuid::random();
    const std::vector<Uuid> tabs{first, second};
    EXPECT_EQ(TabStripRules::droppedTabIndex(tabs, second.toString()), 1);
    EXPECT_EQ(TabStripRules::droppedTabIndex(tabs, std::nullopt), std::nullopt);
    EXPECT_EQ(TabStripRules::droppedTabIndex(tabs, Uuid::random().toString()), std::nullopt)
        << "the other side";
    // Relies on toString writing capitals, so that the lowered copy is a different text. The cast
    // is needed because tolower is undefined for negative chars.
    std::string lower = first.toString();
    for (char &c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(TabStripRules::droppedTabIndex(tabs, lower), std::nullopt) << "exact text only";
    EXPECT_EQ(TabStripRules::droppedTabIndex(tabs, "/home/me/notes.txt"), std::nullopt);
}

TEST(TabStripRulesTest, NamesAndRenames)
{
    EXPECT_EQ(TabStripRules::accessibleName("www", TabLock::unlocked), "www");
    EXPECT_EQ(TabStripRules::accessibleName("www", TabLock::locked), "www, Locked to this folder");
    EXPECT_EQ(TabStripRules::accessibleName("/", TabLock::lockedAllowingChanges),
              "/, Locked, but may wander");
    // Only the ends are trimmed. A title with nothing left yields nullopt rather than an empty
    // name.
    EXPECT_EQ(TabStripRules::renamedTitle("  Photos \n"), "Photos");
    EXPECT_EQ(TabStripRules::renamedTitle(" \t\n "), std::nullopt);
    EXPECT_EQ(TabStripRules::renamedTitle(""), std::nullopt);
}

} // namespace
} // namespace corvane
