// Trimming, lines, characters, lower-casing and lossy decoding of UTF-8 text, and strict integers.

#include "TransferCore/UnicodeText.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(UnicodeTextTest, TrimsHorizontalWhiteSpaceOnlyOrLineBreaksToo)
{
    // Starts with an em space and a tab and ends with a no-break space and a line feed. Horizontal
    // trimming halts at the line feed, so the no-break space in front of it survives.
    const std::string text = "\u2003\t x y \u00A0\n";
    EXPECT_EQ(trimmed(text, Trim::horizontalWhiteSpace), "x y \u00A0\n");
    EXPECT_EQ(trimmed(text, Trim::whiteSpaceAndLineBreaks), "x y");
    // The next-line, line separator and paragraph separator characters count as line breaks, like
    // the ASCII ones.
    EXPECT_EQ(trimmed("\u2028\u0085\r\v\fz\u2029", Trim::whiteSpaceAndLineBreaks), "z");
    EXPECT_EQ(trimmed("   ", Trim::horizontalWhiteSpace), "");
    // A broken sequence is never white space.
    EXPECT_EQ(trimmed(" \xC3 ", Trim::whiteSpaceAndLineBreaks), "\xC3");
}

TEST(UnicodeTextTest, LinesAreCutAtEveryLineBreakAndEmptyOnesDropped)
{
    const std::vector<std::string_view> expected{"a", "b", "c", "d", "e", "f", "g"};
    // "\r\n" is one break, and the empty lines between adjacent breaks are dropped.
    EXPECT_EQ(nonEmptyLines("a\nb\r\nc\rd\v\fe\u0085f\u2028\u2029g\n\n"), expected);
    EXPECT_TRUE(nonEmptyLines("\n\r\n").empty());
}

TEST(UnicodeTextTest, CharactersAreGraphemeClusters)
{
    // A letter with its combining accent, a carriage return with its line feed, and the two
    // regional indicators of a flag each count as one character.
    const std::vector<std::string_view> expected{"e\u0301", "\r\n", "\U0001F1EB\U0001F1F7", "x"};
    EXPECT_EQ(characters("e\u0301\r\n\U0001F1EB\U0001F1F7x"), expected);
    EXPECT_TRUE(characters("").empty());
}

TEST(UnicodeTextTest, LowercasesAndDecodesLossily)
{
    EXPECT_EQ(lowercased("HoSt \u00C9"), "host \u00E9");
    // The literal is split because "b" is a hex digit and would otherwise become part of the \xFF
    // escape.
    EXPECT_EQ(decodeLossy("a\xFF"
                          "b"),
              "a\uFFFD"
              "b");
    EXPECT_EQ(decodeLossy("\xE2\x82"), "\uFFFD"); // a sequence cut short is one replacement
}

TEST(UnicodeTextTest, IntegersAreASignAndDigitsOnly)
{
    EXPECT_EQ(parseInteger("2222"), 2222);
    EXPECT_EQ(parseInteger("+7"), 7);
    EXPECT_EQ(parseInteger("-0"), 0);
    // The smallest value must parse although its digits without the sign are one too large, as the
    // rejected list below shows.
    EXPECT_EQ(parseInteger("-9223372036854775808"), INT64_MIN);
    EXPECT_EQ(parseInteger("9223372036854775807"), INT64_MAX);
    for (const char *bad :
         {"", "+", "-", " 22", "22 ", "0x10", "9223372036854775808", "+-1", "2.0", "22 # c"})
        EXPECT_EQ(parseInteger(bad), std::nullopt) << bad;
}

} // namespace
} // namespace corvane
