/*
 * Checks how a move is carried out, given whether both ends are the same location and what the
 * capability table says about renaming. Each row builds a table with at most one entry and
 * compares the whole decision, including the refusal's wording. Two further tests check that
 * decisions with different reasons are unequal, which the rows depend on, and that operation names
 * are parsed exactly.
 */
#include "TransferCore/Execution/MoveDecision.h"
#include "TransferCore/TransferOperation.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace corvane {
namespace {

// Both refusal texts are compared in full, so a change of wording in the decision must be repeated
// here.
const std::string cannotRename = "this server cannot rename, so the files would have to be copied and then "
                                 "deleted; that is not done automatically";
const std::string mayNotRename = "this server has not said whether it can rename, so moving in place is not "
                                 "attempted";

struct MoveCase {
    const char *label;
    SameLocation sameLocation;
    std::optional<Support> rename; // none: no entry in the table
    MoveDecision expected;
};

class MoveDecisionTest : public testing::TestWithParam<MoveCase> {};

TEST_P(MoveDecisionTest, FollowsTheRenameCapabilityOnlyWithinOneLocation)
{
    Capabilities capabilities;
    // Without a value no entry is written, which keeps "missing" apart from a stored
    // Support::unknown. The last two rows show that both are refused with the same text.
    if (GetParam().rename)
        capabilities.values[Capability::rename] = *GetParam().rename;
    EXPECT_EQ(MoveDecision::decide(GetParam().sameLocation, capabilities), GetParam().expected);
}

// Across locations the rename entry makes no difference: missing, unsupported and supported all
// give transfer, then removal. Within one location only Support::supported permits a rename, and
// the other states refuse instead of falling back to a copy.
INSTANTIATE_TEST_SUITE_P(
    Rows, MoveDecisionTest,
    testing::Values(MoveCase{"differentLocationsEmptyTable", SameLocation::no, std::nullopt,
                             MoveDecision::transferThenRemoveSource()},
                    MoveCase{"differentLocationsRenameUnsupported", SameLocation::no, Support::unsupported,
                             MoveDecision::transferThenRemoveSource()},
                    MoveCase{"differentLocationsRenameSupported", SameLocation::no, Support::supported,
                             MoveDecision::transferThenRemoveSource()},
                    MoveCase{"sameLocationRenameSupported", SameLocation::yes, Support::supported,
                             MoveDecision::rename()},
                    MoveCase{"sameLocationRenameUnsupported", SameLocation::yes, Support::unsupported,
                             MoveDecision::refuse(cannotRename)},
                    MoveCase{"sameLocationRenameUnknown", SameLocation::yes, Support::unknown,
                             MoveDecision::refuse(mayNotRename)},
                    MoveCase{"sameLocationRenameMissing", SameLocation::yes, std::nullopt,
                             MoveDecision::refuse(mayNotRename)}),
    [](const auto &info) { return std::string(info.param.label); });

TEST(MoveDecisionTest, RefusalsWithDifferentReasonsDiffer)
{
    // If equality ignored the reason, a row expecting one refusal would also pass with the other.
    EXPECT_NE(MoveDecision::refuse(cannotRename), MoveDecision::refuse(mayNotRename));
    EXPECT_NE(MoveDecision::rename(), MoveDecision::transferThenRemoveSource());
}

TEST(TransferOperationTest, OnlyTheExactCaseNameBuildsAnOperation)
{
    EXPECT_EQ(parseEnum<TransferOperation>("move"), TransferOperation::move);
    EXPECT_EQ(parseEnum<TransferOperation>("Move"), std::nullopt);
    EXPECT_EQ(parseEnum<TransferOperation>("removeAtDestination"), TransferOperation::removeAtDestination);
    EXPECT_EQ(parseEnum<TransferOperation>(""), std::nullopt);
}

} // namespace
} // namespace corvane
