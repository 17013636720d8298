/*
 * Checks that a count is written before its noun, with the singular for exactly one.
 */
#include "TransferCore/Listing/CountText.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

struct CountCase {
    const char *name;
    std::int64_t count;
    const char *text;
};

class CountTextTest : public testing::TestWithParam<CountCase> {};

TEST_P(CountTextTest, OneTakesTheSingularAndEveryOtherCountThePlural)
{
    EXPECT_EQ(countText(GetParam().count, "item", "items"), GetParam().text);
}

// Eleven and twenty-one end in the digit 1 and still take the plural, so the whole number decides
// and not its last digit.
INSTANTIATE_TEST_SUITE_P(Counts, CountTextTest,
                         testing::Values(CountCase{"zero", 0, "0 items"}, CountCase{"one", 1, "1 item"},
                                         CountCase{"two", 2, "2 items"}, CountCase{"eleven", 11, "11 items"},
                                         CountCase{"twentyOne", 21, "21 items"}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace corvane
