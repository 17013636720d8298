/*
 * Pins down how parseInteger reads text: an optional sign and decimal digits, over the whole
 * signed 64-bit range, with no value for other text, even a number one past INT64_MAX.
 */
#include "TransferCore/Profiles/ImportText.h"

#include <gtest/gtest.h>

namespace corvane::ImportText {
namespace {

TEST(ImportTextTest, IntegersAreASignAndDigitsOnly)
{
    EXPECT_EQ(parseInteger("2222"), 2222);
    EXPECT_EQ(parseInteger("+7"), 7);
    EXPECT_EQ(parseInteger("-0"), 0);
    EXPECT_EQ(parseInteger("-9223372036854775808"), INT64_MIN);
    EXPECT_EQ(parseInteger("9223372036854775807"), INT64_MAX);
    for (const char *bad :
         {"", "+", "-", " 22", "22 ", "0x10", "9223372036854775808", "+-1", "2.0", "22 # c"})
        EXPECT_EQ(parseInteger(bad), std::nullopt) << bad;
}

} // namespace
} // namespace corvane::ImportText
