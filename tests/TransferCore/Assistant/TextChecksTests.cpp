/*
 * Checks the text filters behind the assistant's drafts: one detects control and format
 * characters, the other reduces a free-form mask text to patterns joined by single spaces.
 * MaskDraft applies the second to its include and exclude texts and counts as empty when neither
 * leaves anything. A text that breaks a rule becomes an empty string, so callers see it just like
 * a missing one.
 */
#include "TransferCore/Assistant/MaskDraft.h"
#include "TransferCore/Assistant/TextChecks.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace corvane {
namespace {

struct ControlCase {
    std::string name;
    std::string text;
    bool expected;
};

class HasControlCharacterTest : public testing::TestWithParam<ControlCase> {};

TEST_P(HasControlCharacterTest, FindsControlAndFormatCharacters)
{
    EXPECT_EQ(hasControlCharacter(GetParam().text), GetParam().expected);
}

// Polish letters take several bytes in UTF-8 and must pass, so the check has to work on code
// points. Format characters such as U+00AD and U+202E count too, although they are not control
// codes.
INSTANTIATE_TEST_SUITE_P(Texts, HasControlCharacterTest,
                         testing::Values(ControlCase{"ordinaryName", "Zażółć gęślą jaźń.txt", false},
                                         ControlCase{"empty", "", false},
                                         ControlCase{"trailingCarriageReturn", "report.pdf\r", true},
                                         ControlCase{"rightToLeftOverride", "photo\u202Egnp.exe", true},
                                         ControlCase{"byteOrderMark", "\uFEFFname", true},
                                         ControlCase{"tab", "a\tb", true},
                                         ControlCase{"softHyphen", "co\u00ADop", true},
                                         ControlCase{"delete", "a\x7F", true}),
                         [](const auto &info) { return info.param.name; });

std::string repeated(std::string_view text, int count)
{
    std::string result;
    for (int i = 0; i < count; ++i)
        result += text;
    return result;
}

struct MaskCase {
    std::string name;
    std::optional<std::string> text;
    std::string expected;
};

class CleanedMaskTextTest : public testing::TestWithParam<MaskCase> {};

TEST_P(CleanedMaskTextTest, KeepsWildcardPatternsJoinedBySpaces)
{
    EXPECT_EQ(cleanedMaskText(GetParam().text), GetParam().expected);
}

// Outer white space, even a newline, is trimmed before the check for control characters, so only a
// tab inside spoils the text. Plain words survive only when no wildcard pattern stands beside
// them. The limit is 200 characters: 198 letters plus ".*" just fit. An "e" with a combining
// accent is two code points in three bytes but one character, so "*" and 199 of them also make
// 200.
INSTANTIATE_TEST_SUITE_P(
    Masks, CleanedMaskTextTest,
    testing::Values(
        MaskCase{"absent", std::nullopt, ""}, MaskCase{"onlySpaces", "   ", ""},
        MaskCase{"semicolonsAndOuterSpaces", "  *.jpg; *.png;*.gif \n", "*.jpg *.png *.gif"},
        MaskCase{"plainWordBesideWildcardDropped", "photos *.jpg", "*.jpg"},
        MaskCase{"questionMarkCountsAsWildcard", "scan?? notes", "scan??"},
        MaskCase{"plainWordsAloneKept", "invoice report", "invoice report"},
        MaskCase{"tabInsideMakesItEmpty", "*.jpg\t*.png", ""},
        MaskCase{"exactly200Characters", std::string(198, 'a') + ".*", std::string(198, 'a') + ".*"},
        MaskCase{"201Characters", std::string(199, 'a') + ".*", ""},
        // Counted in user-perceived characters, not bytes: 200 letters with accents pass.
        MaskCase{"200AccentedCharacters", "*" + repeated("e\u0301", 199), "*" + repeated("e\u0301", 199)},
        MaskCase{"formatCharacterMakesItEmpty", "*.jpg \u200E*.png", ""}),
    [](const auto &info) { return info.param.name; });

TEST(MaskDraftTest, IsEmptyOnlyWhenBothCleanedMasksAre)
{
    EXPECT_TRUE((MaskDraft{}).isEmpty());
    // Neither text is absent, yet both clean to nothing: one is only spaces, the other has a tab
    // inside.
    EXPECT_TRUE((MaskDraft{"   ", "*.jpg\t*.png"}).isEmpty());
    const MaskDraft excludeOnly{std::nullopt, " *.log ; *.tmp"};
    EXPECT_FALSE(excludeOnly.isEmpty());
    EXPECT_EQ(excludeOnly.cleanedInclude(), "");
    EXPECT_EQ(excludeOnly.cleanedExclude(), "*.log *.tmp");
}

} // namespace
} // namespace corvane
