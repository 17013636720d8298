/*
 * Checks the text for a byte count: decimal units with steps of 1,000, whole kilobytes, one
 * decimal for megabytes and up to two from gigabytes on.
 */
#include "TransferCore/Listing/ByteCountText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace corvane {
namespace {

struct ByteCase {
    const char *label;
    std::int64_t bytes;
    std::string text;
    // Last and with a default, so that only a row about another mark names it.
    std::string decimalMark = ".";
};

class ByteCountTextTest : public testing::TestWithParam<ByteCase> {};

TEST_P(ByteCountTextTest, WritesTheFileStyle)
{
    EXPECT_EQ(byteCountText(GetParam().bytes, GetParam().decimalMark), GetParam().text);
}

// Rounding comes before the final choice of unit: 999,500 bytes round to 1,000 KB and so are
// written as 1 MB, and 999.95 MB becomes 1 GB. Halves round away from zero, so -1,500 gives -2 KB.
// The most negative count has no positive counterpart in 64 bits, so it can't simply be negated.
INSTANTIATE_TEST_SUITE_P(
    Rows, ByteCountTextTest,
    testing::Values(ByteCase{"zeroAsAWord", 0, "Zero bytes"}, ByteCase{"oneByte", 1, "1 byte"},
                    ByteCase{"bytes", 999, "999 bytes"}, ByteCase{"oneKB", 1000, "1 KB"},
                    ByteCase{"kilobytesRoundDown", 1499, "1 KB"},
                    ByteCase{"kilobytesRoundHalfUp", 1500, "2 KB"},
                    ByteCase{"justUnderAMegabyteStaysKB", 999'499, "999 KB"},
                    ByteCase{"roundingUpToAThousandKBIsAMegabyte", 999'500, "1 MB"},
                    ByteCase{"megabytesOneDecimal", 1'500'000, "1.5 MB"},
                    ByteCase{"trailingZeroDropped", 2'000'000, "2 MB"},
                    ByteCase{"callersDecimalMark", 1'550'000, "1,6 MB", ","},
                    ByteCase{"gigabytesTwoDecimals", 2'250'000'000, "2.25 GB"},
                    ByteCase{"secondDecimalOnly", 1'050'000'000, "1.05 GB"},
                    ByteCase{"roundingUpToAThousandMBIsAGigabyte", 999'950'000, "1 GB"},
                    ByteCase{"terabytes", 3'333'333'333'333, "3.33 TB"},
                    ByteCase{"largestCount", std::numeric_limits<std::int64_t>::max(), "9.22 EB"},
                    ByteCase{"negative", -1500, "-2 KB"},
                    ByteCase{"mostNegativeCount", std::numeric_limits<std::int64_t>::min(), "-9.22 EB"}),
    [](const auto &info) { return std::string(info.param.label); });

} // namespace
} // namespace corvane
