/*
 * Checks the rules for moving a transfer between states, the stored names of the states and the
 * groups they fall into. The tables are strings with one character per state, indexed by the
 * enum's numeric value, so they depend on the order of the cases. Adding or reordering a state
 * means changing the strings and the list of names together.
 */
#include "TransferCore/TransferState.h"

#include <gtest/gtest.h>

#include <string>

namespace corvane {
namespace {

// One row per state moved from, one column per state moved to, both in case order:
//   queued preparing transferring verifying finalizing removingSource removingTarget completed paused
//   waitingForNetwork retryScheduled needsAttention failed cancelling cancelled
// 'x' a move of the transfer steps, 'q' a move the queue makes in its normal course (a direct cancellation
// included), '.' refused.
struct TransitionRow {
    TransferState from;
    std::string targets;
};

class TransitionTableTest : public testing::TestWithParam<TransitionRow> {};

TEST_P(TransitionTableTest, AllowsExactlyTheListedMoves)
{
    const auto &row = GetParam();
    // Comes before the indexing below: a state added without a new column fails here instead of
    // reading past the end of the string.
    ASSERT_EQ(row.targets.size(), allCases<TransferState>().size());
    for (TransferState to : allCases<TransferState>()) {
        // Any mark but '.' means allowed; the difference between 'x' and 'q' is not tested.
        const bool expected = row.targets[static_cast<std::size_t>(to)] != '.';
        EXPECT_EQ(allowsTransition(row.from, to), expected) << toString(row.from) << " -> " << toString(to);
    }
}

// In the queued row the marks at 1, 2, 8, 13 and 14 allow preparing, transferring, paused,
// cancelling and cancelled. No state may move to itself, completed and cancelled have no way out,
// and failed leads back to queued alone. A new state needs its own row, because a missing row is
// not noticed by the length check.
INSTANTIATE_TEST_SUITE_P(States, TransitionTableTest,
                         testing::Values(TransitionRow{TransferState::queued, ".xq.....x....xq"},
                                         TransitionRow{TransferState::preparing, "q.x...x.xx.xxxq"},
                                         TransitionRow{TransferState::transferring, "q..x...qxxqxxxq"},
                                         TransitionRow{TransferState::verifying, "q...x......xxxq"},
                                         TransitionRow{TransferState::finalizing, "q....x.x...xxxq"},
                                         TransitionRow{TransferState::removingSource, ".......x...xxxq"},
                                         TransitionRow{TransferState::removingTarget, ".......x...xxxq"},
                                         TransitionRow{TransferState::completed, "..............."},
                                         TransitionRow{TransferState::paused, "xx.....q.qqxqxq"},
                                         TransitionRow{TransferState::waitingForNetwork, "q.........xxxxq"},
                                         TransitionRow{TransferState::retryScheduled, ".xq.....qx.xxxq"},
                                         TransitionRow{TransferState::needsAttention, "qx..........xxq"},
                                         TransitionRow{TransferState::failed, "q.............."},
                                         TransitionRow{TransferState::cancelling, "..............x"},
                                         TransitionRow{TransferState::cancelled, "..............."}),
                         [](const auto &info) { return std::string(toString(info.param.from)); });

TEST(TransferStateTest, StoredNamesAreTheCaseNamesInOrder)
{
    std::vector<std::string_view> names;
    for (TransferState state : allCases<TransferState>())
        names.push_back(toString(state));
    EXPECT_EQ(names, (std::vector<std::string_view>{
                         "queued", "preparing", "transferring", "verifying", "finalizing", "removingSource",
                         "removingTarget", "completed", "paused", "waitingForNetwork", "retryScheduled",
                         "needsAttention", "failed", "cancelling", "cancelled"}));
    // Parsing is case-sensitive, and an unknown name gives an empty result, not a default state.
    EXPECT_EQ(parseEnum<TransferState>("Queued"), std::nullopt);
    EXPECT_EQ(parseEnum<TransferState>("running"), std::nullopt);
}

TEST(TransferStateTest, TransitionAppliesAllowedMovesStepByStep)
{
    TransferState state = TransferState::queued;
    transition(state, TransferState::preparing);
    transition(state, TransferState::transferring);
    EXPECT_EQ(state, TransferState::transferring);
}

TEST(TransferStateTest, RefusedMoveLeavesTheStateAndDescribesItself)
{
    TransferState state = TransferState::completed;
    try {
        transition(state, TransferState::transferring);
        // FAIL returns from the test without throwing, so the handler below cannot hide it.
        FAIL() << "the move out of completed was applied";
    } catch (const IllegalTransition &error) {
        EXPECT_EQ(error.from(), TransferState::completed);
        EXPECT_EQ(error.to(), TransferState::transferring);
        EXPECT_STREQ(error.what(), "illegal transfer transition completed -> transferring");
    }
    // Holds only if the move is checked before the state is assigned.
    EXPECT_EQ(state, TransferState::completed);
}

TEST(TransferStateTest, GroupsOfStates)
{
    std::string terminal;
    std::string awaiting;
    for (TransferState state : allCases<TransferState>()) {
        terminal += isTerminal(state) ? 'x' : '.';
        awaiting += awaitsUser(state) ? 'x' : '.';
    }
    // The marks stand at 7, 12 and 14: completed, failed and cancelled. Terminal does not mean
    // without exit, since failed may be queued again.
    EXPECT_EQ(terminal, ".......x....x.x");
    // The marks stand at 8 and 11, paused and needsAttention.
    EXPECT_EQ(awaiting, "........x..x...");
}

} // namespace
} // namespace corvane
