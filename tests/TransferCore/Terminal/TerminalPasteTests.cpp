/*
 * Tests the two stages of a paste into the terminal. review turns line ends into carriage returns,
 * strips control characters other than tabs, and reports the line count, whether confirmation is
 * needed and whether controls were removed. payload then makes the bytes to send from that review,
 * wrapped in the bracketed-paste markers on request.
 */
#include "TransferCore/Terminal/TerminalPaste.h"

#include "tests/TransferCore/Terminal/TerminalTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace corvane {
namespace {

using TerminalPaste::Bracketed;
using TerminalPaste::Review;
using test::textOf;

struct ReviewCase {
    std::string name;
    std::string pasted;
    Review review;
};

class PasteReviewTest : public testing::TestWithParam<ReviewCase> {};

TEST_P(PasteReviewTest, CleansAndCountsLines)
{
    EXPECT_EQ(TerminalPaste::review(GetParam().pasted), GetParam().review);
}

// The line count is the number of carriage returns in the result plus one, so a trailing line feed
// gives 2. Controls go first: removing the ESC from CR ESC LF leaves a CR LF pair, which is one
// line end. The 11 is the byte length of the literal, needed because of the NUL inside it; the two
// C1 characters take two bytes each in UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Pastes, PasteReviewTest,
    testing::Values(ReviewCase{"oneLine", "ls -l", {"ls -l", false, 1, false}},
                    ReviewCase{"lineFeedAtTheEnd", "ls\n", {"ls\r", true, 2, false}},
                    ReviewCase{"carriageReturnAndLineFeed", "a\r\nb", {"a\rb", true, 2, false}},
                    ReviewCase{"carriageReturnAlone", "a\rb", {"a\rb", true, 2, false}},
                    ReviewCase{"lineFeedThenCarriageReturn", "a\n\rb", {"a\r\rb", true, 3, false}},
                    ReviewCase{"emptyLinesCount", "\n\n", {"\r\r", true, 3, false}},
                    ReviewCase{"escapeRemovedTabsStay", "a\x1b[31mb\tc", {"a[31mb\tc", false, 1, true}},
                    ReviewCase{"c0DelAndC1Removed",
                               std::string("a\0b\x7f"
                                           "c\u0085d\u009b"
                                           "e",
                                           11),
                               {"abcde", false, 1, true}},
                    ReviewCase{"removedBeforeLineEndsJoin", "a\r\x1b\nb", {"a\rb", true, 2, true}},
                    ReviewCase{"otherUnicodeStays",
                               "caf\u00e9 \u202e\u200b\U0001F600",
                               {"caf\u00e9 \u202e\u200b\U0001F600", false, 1, false}},
                    ReviewCase{"empty", "", {"", false, 1, false}}),
    [](const auto &info) { return info.param.name; });

struct PayloadCase {
    std::string name;
    std::string text;
    Bracketed bracketed;
    std::string bytes;
};

class PastePayloadTest : public testing::TestWithParam<PayloadCase> {};

TEST_P(PastePayloadTest, WrapsOnlyWhenBracketed)
{
    // The review is built by hand, so payload is tested apart from the cleaning.
    Review review{GetParam().text, false, 1, false};
    EXPECT_EQ(textOf(TerminalPaste::payload(review, GetParam().bracketed)), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Payloads, PastePayloadTest,
    testing::Values(PayloadCase{"letterBracketed", "a", Bracketed::yes, "\x1b[200~a\x1b[201~"},
                    PayloadCase{"letterPlain", "a", Bracketed::no, "a"},
                    PayloadCase{"linesBracketed", "ls\rpwd\r", Bracketed::yes, "\x1b[200~ls\rpwd\r\x1b[201~"},
                    PayloadCase{"emptyBracketed", "", Bracketed::yes, "\x1b[200~\x1b[201~"},
                    PayloadCase{"unicodePlain", "\u00e9\U0001F600", Bracketed::no, "\u00e9\U0001F600"}),
    [](const auto &info) { return info.param.name; });

// A paste cannot end the bracket early and have the rest run as typed: its own end marker loses its ESC.
TEST(TerminalPaste, PastedEndMarkerCannotCloseTheBracket)
{
    // Without its ESC the pasted marker is just the text [201~ and ends nothing.
    const Review review = TerminalPaste::review("x\x1b[201~rm -rf ~\n");
    const std::string bytes = textOf(TerminalPaste::payload(review, Bracketed::yes));
    EXPECT_EQ(bytes, "\x1b[200~x[201~rm -rf ~\r\x1b[201~");
    // The two that remain belong to the opening and closing markers added by payload.
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\x1b'), 2);
    EXPECT_TRUE(review.removedControls);
    EXPECT_TRUE(review.needsConfirmation);
}

} // namespace
} // namespace corvane
