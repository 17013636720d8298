/*
 * Checks which cached preview copies the planner marks for removal, and at which size a preview
 * needs confirmation. Each PlanCase row gives copies as ages before one fixed now; the test turns
 * them into entries, plans them under the standard policy and compares the names in order. Expired
 * copies come first, in input order, followed by the least recently used of the rest until what
 * stays fits the budget.
 */
#include "TransferCore/Preview/PreviewCachePolicy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane {
namespace {

using std::chrono::seconds;

// A fixed instant makes ages exact to the second, so the expiry edge can be tested.
const Date now{seconds(1'700'000'000)};

// A cached copy named `name`, of `size` bytes, last used `ago` seconds before now.
struct Copy {
    std::string name;
    std::int64_t size;
    std::int64_t ago;
};

struct PlanCase {
    std::string name;
    std::vector<Copy> copies;
    std::vector<std::string> planned; // in the order the plan gives them
};

class PreviewCachePlanTest : public testing::TestWithParam<PlanCase> {};

TEST_P(PreviewCachePlanTest, ExpiredInOrderThenLeastRecentlyUsedUntilTheRestFits)
{
    std::vector<CachedPreview> entries;
    for (const Copy &copy : GetParam().copies)
        entries.push_back({"/cache/" + copy.name, copy.size, now - seconds(copy.ago)});
    std::vector<std::string> planned;
    // The prefix /cache/ is seven characters, so substr(7) gives back the bare name.
    for (const CachedPreview &entry : PreviewCachePlanner::plan(entries, PreviewCachePolicy::standard, now))
        planned.push_back(entry.path.substr(7));
    EXPECT_EQ(planned, GetParam().planned);
}

constexpr std::int64_t day = 86'400;
constexpr std::int64_t budget = 524'288'000;

// In oldestEvictedUntilTheRestFits the total is 600'000'000; dropping large leaves 300'000'000,
// which fits. With three equal copies, dropping one still leaves 600'000'000, so a second goes
// too.
INSTANTIATE_TEST_SUITE_P(
    PreviewCachePlanner, PreviewCachePlanTest,
    testing::Values(
        PlanCase{"empty", {}, {}},
        PlanCase{"exactlyOneDayOldStays", {{"a", 10, day}, {"b", 10, day + 1}}, {"b"}},
        PlanCase{"expiredGoEvenFarBelowTheBudget", {{"old", budget, day + 1}, {"new", budget, 0}}, {"old"}},
        PlanCase{"lastUsedInTheFutureStays", {{"future", 10, -day * 10}}, {}},
        PlanCase{"oldestEvictedUntilTheRestFits",
                 {{"large", 300'000'000, 30}, {"medium", 200'000'000, 20}, {"small", 100'000'000, 10}},
                 {"large"}},
        PlanCase{"exactlyTheBudgetFits", {{"a", budget - 1, 5}, {"b", 1, 1}}, {}},
        PlanCase{"oneFreshCopyOverTheBudget", {{"huge", budget + 1, 0}}, {"huge"}},
        PlanCase{"equalTimesEvictedInTheOrderGiven",
                 {{"first", 300'000'000, 5}, {"second", 300'000'000, 5}, {"third", 300'000'000, 5}},
                 {"first", "second"}},
        PlanCase{"expiredFirstInInputOrderThenEvictedOldestFirst",
                 {{"fresh-newer", 300'000'000, 1},
                  {"expired-b", 5, day + 9},
                  {"fresh-older", 300'000'000, 100},
                  {"expired-a", 5, day + 1}},
                 {"expired-b", "expired-a", "fresh-older"}}),
    [](const testing::TestParamInfo<PlanCase> &info) { return info.param.name; });

TEST(PreviewCachePolicy, AsksForUnknownSizesAndThoseAboveFiftyMebibytes)
{
    // The limit is inclusive: 52'428'800 bytes passes without asking, one more asks.
    const PreviewCachePolicy &policy = PreviewCachePolicy::standard;
    EXPECT_TRUE(policy.needsConfirmation(std::nullopt));
    EXPECT_FALSE(policy.needsConfirmation(0));
    EXPECT_FALSE(policy.needsConfirmation(52'428'800));
    EXPECT_TRUE(policy.needsConfirmation(52'428'801));
}

} // namespace
} // namespace corvane
