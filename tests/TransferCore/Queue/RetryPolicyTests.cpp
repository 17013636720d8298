/*
 * Checks how a retry policy turns a failure's category, the number of retries already made and the
 * network state into giving up, waiting for the network or retrying after a delay. A recording
 * random source makes the jitter predictable, so parameterised tests can compare whole decisions,
 * exact delays and the ranges drawn from. The last two tests use the policy's own uniform source
 * instead, and therefore check only the wording of reasons and the bounds of delays.
 */
#include "TransferCore/Queue/RetryPolicy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace corvane {
namespace {

using Category = TransferErrorCategory;
constexpr auto available = NetworkAvailability::available;
constexpr auto unavailable = NetworkAvailability::unavailable;

// A random source that answers from a fixed place in the range and writes down every range it was asked for.
struct RecordedJitter {
    double share = 0.5; // 0 the lower bound, 1 the upper one
    // One pair per draw, lower bound first, in the order the policy asked.
    std::vector<std::pair<double, double>> ranges;

    // The returned policy's random source writes through this object's address, so the object must
    // outlive the policy and stay where it is.
    RetryPolicy policy()
    {
        return RetryPolicy([this](double lower, double upper) {
            ranges.emplace_back(lower, upper);
            return lower + (upper - lower) * share;
        });
    }
};

struct DecisionCase {
    const char *name;
    Category category;
    // Retries already behind the item, so 0 asks about the first retry and 5 is past the last one.
    std::int64_t retriesMade;
    NetworkAvailability network;
    RetryDecision expected;
};

class RetryDecisionTest : public testing::TestWithParam<DecisionCase> {};

TEST_P(RetryDecisionTest, RulesApplyInOrder)
{
    RecordedJitter jitter;
    const auto &row = GetParam();
    // The default share of 0.5 makes the jitter zero: for the first retry, -0.2 + 0.4 * 0.5 = 0,
    // which leaves the plain delay of 1 second.
    EXPECT_EQ(jitter.policy().decide(row.category, row.retriesMade, row.network), row.expected);
    if (row.expected.kind != RetryDecision::Kind::retry) {
        EXPECT_TRUE(jitter.ranges.empty()) << "the random source is asked only for a retry";
    }
}

// Rows that meet two rules at once pin their order. A refused sign-in gives up even without a
// network, so the category comes first; five retries without a network still wait, so the network
// comes before the limit. Seven retries report "after 5 attempts" because the reason states the
// limit, not the count passed in.
INSTANTIATE_TEST_SUITE_P(
    Cases, RetryDecisionTest,
    testing::Values(
        DecisionCase{"authenticationWithoutNetwork", Category::authentication, 0, unavailable,
                     RetryDecision::giveUp("a refused sign-in is not retried automatically")},
        DecisionCase{"permissionDenied", Category::permissionDenied, 0, available,
                     RetryDecision::giveUp("a missing permission is not retried automatically")},
        DecisionCase{"cancelled", Category::cancelled, 1, available,
                     RetryDecision::giveUp("a cancellation is not retried automatically")},
        DecisionCase{"localFilesystem", Category::localFilesystem, 0, available,
                     RetryDecision::giveUp("a failure of this computer's disk is not retried automatically")},
        DecisionCase{"protocolFailureWithoutNetwork", Category::protocolFailure, 0, unavailable,
                     RetryDecision::waitForNetwork()},
        DecisionCase{"networkAfterFiveWithoutNetwork", Category::network, 5, unavailable,
                     RetryDecision::waitForNetwork()},
        DecisionCase{"networkAfterFive", Category::network, 5, available,
                     RetryDecision::giveUp("after 5 attempts")},
        DecisionCase{"protocolFailureAfterSeven", Category::protocolFailure, 7, available,
                     RetryDecision::giveUp("after 5 attempts")},
        DecisionCase{"networkFirstRetry", Category::network, 0, available, RetryDecision::retry(1)},
        DecisionCase{"protocolFailureThirdRetry", Category::protocolFailure, 2, available,
                     RetryDecision::retry(4)}),
    [](const auto &info) { return std::string(info.param.name); });

struct DelayCase {
    const char *name;
    double share;
    // Expected seconds, indexed by the number of retries already made.
    std::vector<double> delays;
};

class RetryDelayTest : public testing::TestWithParam<DelayCase> {};

TEST_P(RetryDelayTest, DelaysGrowFromOneToSixteenSecondsWithinTwentyPercent)
{
    RecordedJitter jitter{GetParam().share, {}};
    const RetryPolicy policy = jitter.policy();
    std::vector<double> delays;
    for (std::int64_t made = 0; made < RetryPolicy::maxAttempts; ++made) {
        const RetryDecision decision = policy.decide(Category::network, made, available);
        ASSERT_EQ(decision.kind, RetryDecision::Kind::retry);
        delays.push_back(decision.after);
    }
    ASSERT_EQ(delays.size(), GetParam().delays.size());
    for (std::size_t index = 0; index < delays.size(); ++index)
        EXPECT_DOUBLE_EQ(delays[index], GetParam().delays[index]) << "retry " << index + 1;
    // The ranges are the same for every share, since each is 20 percent of the delay before
    // jitter: 1.6 either way for 8 seconds. Equal sizes also prove that each decision draws
    // exactly once.
    const std::vector<std::pair<double, double>> ranges{
        {-0.2, 0.2}, {-0.4, 0.4}, {-0.8, 0.8}, {-1.6, 1.6}, {-3.2, 3.2}};
    ASSERT_EQ(jitter.ranges.size(), ranges.size());
    for (std::size_t index = 0; index < ranges.size(); ++index) {
        EXPECT_DOUBLE_EQ(jitter.ranges[index].first, ranges[index].first);
        EXPECT_DOUBLE_EQ(jitter.ranges[index].second, ranges[index].second);
    }
}

// The draw is added to the doubling delay, so the fourth retry gives 8 - 1.6 = 6.4, 8 or 8 + 1.6 =
// 9.6 seconds.
INSTANTIATE_TEST_SUITE_P(Jitters, RetryDelayTest,
                         testing::Values(DelayCase{"lowerBound", 0, {0.8, 1.6, 3.2, 6.4, 12.8}},
                                         DelayCase{"zero", 0.5, {1, 2, 4, 8, 16}},
                                         DelayCase{"upperBound", 1, {1.2, 2.4, 4.8, 9.6, 19.2}}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(RetryPolicyTest, AGivingUpReasonNamesNoCategoryByItsStoredName)
{
    const RetryPolicy policy = RetryPolicy::uniform();
    // With the network available and no retries made, only the category can be the cause of giving
    // up.
    for (const Category category :
         {Category::authentication, Category::trust, Category::permissionDenied, Category::notFound,
          Category::quotaOrSpace, Category::unsupportedOperation, Category::localFilesystem,
          Category::cancelled}) {
        const RetryDecision decision = policy.decide(category, 0, available);
        ASSERT_EQ(decision.kind, RetryDecision::Kind::giveUp) << toString(category);
        // A stored name reads as one camel-cased word ("permissionDenied") or as the sentence's first word.
        EXPECT_FALSE(std::ranges::any_of(decision.reason, [](char c) { return c >= 'A' && c <= 'Z'; }))
            << decision.reason;
        // The capital-letter check misses a stored name that is a single lower-case word, so the
        // opening word is compared too. The added space keeps a longer word that merely begins
        // with the name from matching.
        EXPECT_FALSE(decision.reason.starts_with(std::string(toString(category)) + " ")) << decision.reason;
        EXPECT_TRUE(decision.reason.ends_with(" is not retried automatically")) << decision.reason;
    }
}

TEST(RetryPolicyTest, ApplicationsUniformJitterStaysWithinTheRange)
{
    const RetryPolicy policy = RetryPolicy::uniform();
    for (int round = 0; round < 200; ++round) {
        // The remainder stays below the limit, so every round must yield a retry, and the rounds
        // are spread evenly over all the base delays.
        const std::int64_t made = round % RetryPolicy::maxAttempts;
        const double base = RetryPolicy::baseDelays[static_cast<std::size_t>(made)];
        const RetryDecision decision = policy.decide(Category::protocolFailure, made, available);
        ASSERT_EQ(decision.kind, RetryDecision::Kind::retry);
        EXPECT_GE(decision.after, base * 0.8);
        EXPECT_LE(decision.after, base * 1.2);
    }
}

} // namespace
} // namespace corvane
