/*
 * Checks that a date held in microseconds is written as ISO 8601 text in UTC, with whole seconds
 * and a closing Z.
 */
#include "TransferCore/IsoDateText.h"

#include <gtest/gtest.h>

#include <string>

namespace corvane {
namespace {

using std::chrono::microseconds;

struct IsoCase {
    const char *label;
    std::int64_t microsSince1970;
    std::string text;
};

class IsoDateTextTest : public testing::TestWithParam<IsoCase> {};

TEST_P(IsoDateTextTest, WritesUtcToTheSecond)
{
    EXPECT_EQ(isoDateTimeText(Date(microseconds(GetParam().microsSince1970))), GetParam().text);
}

// Fractions round toward the past on both sides of 1970. One microsecond short of 05:06:08 gives
// 05:06:07, and -1 gives the last second of 1969, where cutting toward zero would give the epoch
// itself.
INSTANTIATE_TEST_SUITE_P(
    Rows, IsoDateTextTest,
    testing::Values(IsoCase{"epoch", 0, "1970-01-01T00:00:00Z"},
                    IsoCase{"fractionDropped", 1'741'064'767'999'999, "2025-03-04T05:06:07Z"},
                    IsoCase{"beforeTheEpochRoundsToThePast", -1, "1969-12-31T23:59:59Z"},
                    IsoCase{"leapDay", 951'782'400'000'000, "2000-02-29T00:00:00Z"},
                    IsoCase{"lastSecondOfAYear", 1'735'689'599'000'000, "2024-12-31T23:59:59Z"}),
    [](const auto &info) { return std::string(info.param.label); });

} // namespace
} // namespace corvane
