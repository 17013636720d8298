// What a guarded replace accepts at its target: the expected file within two seconds, never a changed or
// unexpected one, never a file it cannot compare.

#include "TransferCore/Queue/TargetExpectation.h"

#include <gtest/gtest.h>

namespace corvane::test {
namespace {

using namespace std::chrono_literals;

// A fixed instant keeps the offsets in the cases exact. It must stay defined above the shared
// snapshot expectation, which reads it while this file's globals are initialised in order.
const Date planned = toDate(std::chrono::system_clock::from_time_t(1'700'000'000));

struct ExpectationCase {
    const char *name;
    TargetExpectation expectation;
    // An empty size or date stands for a value that could not be learned about the found file.
    std::optional<std::int64_t> foundSize;
    std::optional<Date> foundAt;
    bool admitted;
};

class TargetExpectationTest : public testing::TestWithParam<ExpectationCase> {};

TEST_P(TargetExpectationTest, AdmitsOnlyTheExpectedFile)
{
    const ExpectationCase &check = GetParam();
    EXPECT_EQ(check.expectation.admits(check.foundSize, check.foundAt), check.admitted);
}

const TargetExpectation snapshot = TargetExpectation::matching(SourceSnapshot{100, planned, std::nullopt});

// The tolerance includes its ends in both directions: 2 seconds earlier or later passes, 2001
// milliseconds later does not. The size has no tolerance, so 101 against 100 is refused. A date
// missing on either side refuses the file even when the sizes agree, while the unchecked
// expectation passes without one.
INSTANTIATE_TEST_SUITE_P(
    Found, TargetExpectationTest,
    testing::Values(ExpectationCase{"Unchecked", TargetExpectation::unchecked(), 1, std::nullopt, true},
                    ExpectationCase{"AbsentButFound", TargetExpectation::absent(), 100, planned, false},
                    ExpectationCase{"SameFile", snapshot, 100, planned, true},
                    ExpectationCase{"TwoSecondsLater", snapshot, 100, planned + 2s, true},
                    ExpectationCase{"TwoSecondsEarlier", snapshot, 100, planned - 2s, true},
                    ExpectationCase{"LaterThanTheTolerance", snapshot, 100, planned + 2001ms, false},
                    ExpectationCase{"OtherSize", snapshot, 101, planned, false},
                    ExpectationCase{"SizeUnknown", snapshot, std::nullopt, planned, false},
                    ExpectationCase{"DateUnknown", snapshot, 100, std::nullopt, false},
                    ExpectationCase{
                        "SnapshotWithoutDate",
                        TargetExpectation::matching(SourceSnapshot{100, std::nullopt, std::nullopt}), 100,
                        planned, false}),
    [](const testing::TestParamInfo<ExpectationCase> &info) { return std::string(info.param.name); });

// A default-constructed expectation equals the unchecked one, so code that needs a guard has to
// set it explicitly.
TEST(TargetExpectationKinds, OnlyUncheckedGuardsNothing)
{
    EXPECT_FALSE(TargetExpectation::unchecked().isGuarded());
    EXPECT_TRUE(TargetExpectation::absent().isGuarded());
    EXPECT_TRUE(snapshot.isGuarded());
    EXPECT_EQ(TargetExpectation(), TargetExpectation::unchecked());
}

} // namespace
} // namespace corvane::test
