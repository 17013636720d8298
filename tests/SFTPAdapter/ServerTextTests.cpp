/*
 * Checks how text received from a server is made fit to show. A table of cases drives displaySafe
 * with line feeds kept, and one further test has it replace them. The remaining tests call
 * readServerText, which takes a byte limit and then a character limit, and cover malformed UTF-8,
 * cuts at either limit and control characters.
 */
#include "SFTPAdapter/ServerText.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

struct TextCase {
    const char *name;
    std::string input;
    std::string shown;
    friend void PrintTo(const TextCase &row, std::ostream *out) { *out << row.name; }
};

class DisplaySafeTest : public testing::TestWithParam<TextCase> {};

TEST_P(DisplaySafeTest, ControlAndFormatCharactersBecomeSpaces)
{
    EXPECT_EQ(displaySafe(GetParam().input, LineFeeds::kept), GetParam().shown);
}

// The NUL case passes a length of 4 because a plain C string would end at the NUL. The C1 case
// splits its literal because "b" is a hex digit and would otherwise be read as part of the \x9b
// escape.
INSTANTIATE_TEST_SUITE_P(
    Texts, DisplaySafeTest,
    testing::Values(TextCase{"plain", "Password: ", "Password: "},
                    TextCase{"tabAndCarriageReturn", "a\tb\rc", "a b c"},
                    TextCase{"lineFeedStays", "one\ntwo", "one\ntwo"},
                    TextCase{"terminalEscape", "\x1b[31mred", " [31mred"},
                    TextCase{"nulAndDelete", std::string("a\0b\x7f", 4), "a b "},
                    TextCase{"c1Control",
                             "a\xc2\x9b"
                             "b",
                             "a b"},
                    // U+202E RIGHT-TO-LEFT OVERRIDE and U+200B ZERO WIDTH SPACE are format characters (Cf).
                    TextCase{"bidiOverride", "evil\xe2\x80\xaetxt.exe", "evil txt.exe"},
                    TextCase{"zeroWidthSpace", "pay\xe2\x80\x8bpal", "pay pal"},
                    TextCase{"accentsStay", "Mot de passe pour l\xc3\xa9o", "Mot de passe pour l\xc3\xa9o"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(DisplaySafeTest, TextOfOneLineLosesItsLineFeedsToo)
{
    // CR and LF each become a space, hence two before "of"; the stray 0xff becomes U+FFFD.
    EXPECT_EQ(displaySafe("Bank\r\nof\xe2\x80\xaeTrust\xff", LineFeeds::replaced),
              "Bank  of Trust\xef\xbf\xbd");
}

TEST(ReadServerTextTest, InvalidUtf8BecomesReplacementCharacters)
{
    EXPECT_EQ(readServerText("ok\xff!", 100, 100), "ok\xef\xbf\xbd!");
}

TEST(ReadServerTextTest, LongTextIsCutToItsFirstBytesThenToItsFirstCharacters)
{
    const std::string prompt(5000, 'x');
    // 5000 bytes are cut to 1200, then to 300 characters; below, the 200-byte limit is reached
    // first.
    EXPECT_EQ(readServerText(prompt, 1200, 300), std::string(300, 'x'));
    EXPECT_EQ(readServerText(prompt, 200, 300), std::string(200, 'x'));
}

TEST(ReadServerTextTest, CharactersAreUserPerceivedOnes)
{
    // "e" with a combining acute accent is one character of three bytes; "👍🏽" is one character of
    // eight.
    const std::string accented = "e\xcc\x81";
    const std::string thumb = "\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd";
    EXPECT_EQ(readServerText(accented + accented + accented, 100, 2), accented + accented);
    EXPECT_EQ(readServerText(thumb + "ab", 100, 2), thumb + "a");
}

TEST(ReadServerTextTest, ByteCutInsideACharacterLeavesAReplacementCharacter)
{
    // "é" is two bytes; keeping only the first leaves an incomplete sequence.
    EXPECT_EQ(readServerText("a\xc3\xa9", 2, 10), "a\xef\xbf\xbd");
}

TEST(ReadServerTextTest, CleaningHappensBeforeCounting)
{
    // Each tab becomes a space that counts towards the three characters, leaving room for "a"
    // only.
    EXPECT_EQ(readServerText("\t\tab", 100, 3), "  a");
}

} // namespace
} // namespace corvane
