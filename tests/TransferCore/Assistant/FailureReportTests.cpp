/*
 * Checks the text on both sides of a failure report: the words a queue item is described with, and
 * the cleaning and length limit of the explanation.
 */
#include "TransferCore/Assistant/FailureReport.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace corvane {
namespace {

std::string repeated(std::string_view text, int count)
{
    std::string result;
    for (int i = 0; i < count; ++i)
        result += text;
    return result;
}

TEST(FailureReportTest, DescribesAQueueItemByItsCaseNames)
{
    EXPECT_EQ(FailureReport::forItem(TransferOperation::removeAtDestination, TransferState::failed, "gone"),
              (FailureReport{"delete at the destination", "failed", "gone", std::nullopt}));
    // An empty message stays an empty string; only the last field is absent.
    EXPECT_EQ(FailureReport::forItem(TransferOperation::copy, TransferState::needsAttention, ""),
              (FailureReport{"copy", "needsAttention", "", std::nullopt}));
}

struct ClipCase {
    std::string name;
    std::string answer;
    std::optional<std::string> expected;
};

class ClippedTextTest : public testing::TestWithParam<ClipCase> {};

TEST_P(ClippedTextTest, CleansAndBoundsTheExplanation)
{
    EXPECT_EQ(FailureReport::clippedText(GetParam().answer), GetParam().expected);
}

// Removing the escape character leaves its "[31m" behind as ordinary text. A text of 801
// characters is cut to 800 and then gets the ellipsis, so the result is one character longer than
// the limit.
INSTANTIATE_TEST_SUITE_P(
    Answers, ClippedTextTest,
    testing::Values(ClipCase{"keepsLineFeedsDropsOtherControls",
                             "  The server\r\nrefused\x1b[31m it.\u202E \n", "The server\nrefused[31m it."},
                    ClipCase{"onlySpacesAndControls", " \t\r\u200B\u200E\n ", std::nullopt},
                    ClipCase{"exactly800", repeated("a", 800), repeated("a", 800)},
                    ClipCase{"801", repeated("a", 801), repeated("a", 800) + "\u2026"},
                    // Characters, not bytes: a cut never splits a letter from its accent.
                    ClipCase{"801Accented", repeated("e\u0301", 801), repeated("e\u0301", 800) + "\u2026"}),
    [](const auto &info) { return info.param.name; });

} // namespace
} // namespace corvane
