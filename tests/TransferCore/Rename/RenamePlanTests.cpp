#include "TransferCore/Rename/RenamePlan.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace corvane::RenamePlan {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;

Options patternOptions(std::string text, std::int64_t width = 1)
{
    return Options{Pattern{std::move(text), 1, 1, width}, Replacement{}, Casing::unchanged};
}

Options findOptions(std::string pattern, Replacement replacement, Casing casing = Casing::unchanged)
{
    Options options = patternOptions(std::move(pattern));
    options.replacement = std::move(replacement);
    options.casing = casing;
    return options;
}

// Date tokens read the local calendar: the zone is pinned ten hours east of UTC, so a date read in UTC
// would fall on the previous day.
class PinnedZone : public testing::Environment {
public:
    void SetUp() override
    {
        ::setenv("TZ", "XXX-10", 1);
        ::tzset();
    }
};
const auto *const pinnedZone = testing::AddGlobalTestEnvironment(new PinnedZone);

// 2024-03-31 20:00:00 UTC, which is 1 April 06:00 in the pinned zone.
const Date lateMarch = Date{std::chrono::sys_days{std::chrono::year{2024} / 3 / 31}.time_since_epoch() + 20h};

struct NewNameCase {
    std::string name;
    Options options;
    std::string source;
    std::int64_t counter;
    std::string expected;
};

class NewNameTest : public testing::TestWithParam<NewNameCase> {};

TEST_P(NewNameTest, ExpandsTheTemplateThenReplacesThenCases)
{
    const NewNameCase &row = GetParam();
    EXPECT_EQ(newName(row.options, Source{row.source, lateMarch}, row.counter), row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Tokens, NewNameTest,
    testing::Values(
        NewNameCase{"nameTokenIsTheBaseAlone", patternOptions("[N]"), "a.txt", 1, "a"},
        NewNameCase{"baseAndExtension", patternOptions("[N]-[C].[E]", 3), "a.txt", 1, "a-001.txt"},
        NewNameCase{"extensionOnlyWhereAsked", patternOptions("[N]-[C]", 3), "b.txt", 2, "b-002"},
        NewNameCase{"noTrailingDotWithoutExtension", patternOptions("[N].[E]"), "README", 1, "README"},
        NewNameCase{"leadingDotIsNoExtension", patternOptions("[N].[E]"), ".profile", 1, ".profile"},
        NewNameCase{"trailingDotIsDropped", patternOptions("[N]|[E]"), "notes.", 1, "notes|"},
        NewNameCase{"lastDotSplits", patternOptions("[N]|[E]"), "archive.tar.gz", 1, "archive.tar|gz"},
        NewNameCase{"widthZeroIsOne", patternOptions("[C]", 0), "a", 7, "7"},
        NewNameCase{"widthAboveTwentyIsTwenty", patternOptions("[C]", 25), "a", 7,
                    std::string(19, '0') + "7"},
        NewNameCase{"minusSignCountsTowardWidth", patternOptions("[C]", 3), "a", -5, "-05"},
        NewNameCase{"longCounterIsNotCut", patternOptions("[C]", 2), "a", 12345, "12345"},
        NewNameCase{"lowestCounter", patternOptions("[C]", 1), "a", INT64_MIN, "-9223372036854775808"},
        NewNameCase{"localDate", patternOptions("[Y]-[M]-[D]"), "a", 1, "2024-04-01"},
        NewNameCase{"range", patternOptions("[N2-4]"), "abcdef.txt", 1, "bcd"},
        NewNameCase{"oneCharacter", patternOptions("[N3]"), "abcdef.txt", 1, "c"},
        NewNameCase{"rangeBeyondTheEnd", patternOptions("x[N9]"), "abcdef.txt", 1, "x"},
        NewNameCase{"rangeFromZeroStaysLiteral", patternOptions("[N0]"), "abcdef.txt", 1, "[N0]"},
        NewNameCase{"unreadableEndRunsToTheEnd", patternOptions("[N2-x]"), "abcdef.txt", 1, "bcdef"},
        NewNameCase{"reversedRangeIsEmpty", patternOptions("x[N4-2]"), "abcdef.txt", 1, "x"},
        NewNameCase{"trailingHyphenIsDropped", patternOptions("[N2-]"), "abcdef.txt", 1, "b"},
        NewNameCase{"leadingHyphenIsSkipped", patternOptions("[N-2]"), "abcdef.txt", 1, "b"},
        NewNameCase{"spaceMakesItUnreadable", patternOptions("[N 2]"), "abcdef", 1, "[N 2]"},
        NewNameCase{"negativeEnd", patternOptions("x[N2--3]"), "abcdef", 1, "x"},
        NewNameCase{"rangeCountsGraphemes", patternOptions("[N2]"), "e\u0301te\u0301", 1, "t"},
        NewNameCase{"rangeKeepsCombiningMarks", patternOptions("[N1]"), "e\u0301t", 1, "e\u0301"},
        NewNameCase{"unknownTokensStay", patternOptions("[n][X][]"), "a", 1, "[n][X][]"},
        NewNameCase{"unclosedBracketStays", patternOptions("[N]-[C"), "a", 1, "a-[C"},
        NewNameCase{"bracketInsideToken", patternOptions("[[N]"), "a", 1, "[[N]"},
        NewNameCase{"closingBracketOutside", patternOptions("]N]"), "a", 1, "]N]"}),
    [](const auto &info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(
    FindAndReplace, NewNameTest,
    testing::Values(
        NewNameCase{"literalIgnoresCase", findOptions("[N]", {"IMG", "photo", false, false}), "img_1.jpg", 1,
                    "photo_1"},
        NewNameCase{"literalFoldsBeyondAscii", findOptions("[N]", {"STRASSE", "x", false, false}), "straße",
                    1, "x"},
        NewNameCase{"literalCaseSensitive", findOptions("[N]", {"IMG", "photo", false, true}), "img_1", 1,
                    "img_1"},
        NewNameCase{"literalDollarAndBackslash", findOptions("[N]", {".", "$1\\", false, false}), "a.b.c", 1,
                    "a$1\\b"},
        NewNameCase{"literalPatternCharacters", findOptions("[N]", {"(a+)", "b", false, false}), "x(a+)", 1,
                    "xb"},
        NewNameCase{"regexGroups", findOptions("[N]", {"(\\d+)-(\\w+)", "$2_$1", true, false}), "12-ab", 1,
                    "ab_12"},
        NewNameCase{"regexIgnoresCase", findOptions("[N]", {"^img", "P", true, false}), "IMG1", 1, "P1"},
        NewNameCase{"regexCaseSensitive", findOptions("[N]", {"^img", "P", true, true}), "IMG1", 1, "IMG1"},
        NewNameCase{"invalidRegexLeavesTheName", findOptions("[N]", {"(a", "b", true, false}), "aaa", 1,
                    "aaa"},
        NewNameCase{"missingGroupLeavesTheName", findOptions("[N]", {"a", "$3", true, false}), "aaa", 1,
                    "aaa"},
        NewNameCase{"emptyMatchesEverywhere", findOptions("[N]", {"x*", "-", true, false}), "ab", 1, "-a-b-"},
        NewNameCase{"replacementBringsSlash", findOptions("[N]", {"_", "/", false, false}), "a_b", 1, "a/b"},
        NewNameCase{"replacingRunsBeforeCasing",
                    findOptions("[N].[E]", {"JPG", "Jpeg", false, true}, Casing::lower), "A.JPG", 1,
                    "a.jpeg"}),
    [](const auto &info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(
    Casing, NewNameTest,
    testing::Values(
        NewNameCase{"lower", findOptions("[N].[E]", {}, Casing::lower), "Photo.JPG", 1, "photo.jpg"},
        NewNameCase{"upper", findOptions("[N].[E]", {}, Casing::upper), "straße.txt", 1, "STRASSE.TXT"},
        NewNameCase{"upperIgnoresTurkishLocale", findOptions("[N]", {}, Casing::upper), "i", 1, "I"},
        NewNameCase{"capitalised", findOptions("[N]", {}, Casing::capitalised), "hello wORLD", 1,
                    "Hello World"},
        NewNameCase{"unchanged", findOptions("[N]", {}, Casing::unchanged), "hello wORLD", 1, "hello wORLD"}),
    [](const auto &info) { return info.param.name; });

TEST(RenamePlanDates, ASourceWithoutADateGivesNothing)
{
    EXPECT_EQ(newName(patternOptions("x[Y][M][D]"), Source{"a", std::nullopt}, 1), "x");
    EXPECT_EQ(datePart('Q', lateMarch), "");
}

TEST(RenamePlanDates, SmallMonthsAndDaysAreZeroPadded)
{
    const Date early = Date{std::chrono::sys_days{std::chrono::year{812} / 2 / 3}.time_since_epoch() + 1h};
    EXPECT_EQ(datePart('Y', early), "0812");
    EXPECT_EQ(datePart('M', early), "02");
    EXPECT_EQ(datePart('D', early), "03");
}

TEST(RenamePlanFind, ARunawayPatternEndsWithinItsLimitAndLeavesTheNames)
{
    const std::string name = std::string(40, 'a') + "!";
    const Options options = findOptions("[N]", {"(a+)+$", "x", true, true});
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(newName(options, Source{name, std::nullopt}, 1), name);
    const std::vector<Entry> entries =
        plan({Source{name, std::nullopt}, Source{"aa", std::nullopt}}, options, {});
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].newName, name);
    EXPECT_EQ(entries[1].newName, "aa") << "a pattern that ran out of time counts as not compiling for all";
}

TEST(RenamePlanCasing, RawTextsInTheSheetsOrder)
{
    EXPECT_EQ(toString(Casing::capitalised), "capitalised");
    EXPECT_EQ(parseEnum<Casing>("lower"), Casing::lower);
    EXPECT_EQ(allCases<Casing>().front(), Casing::unchanged);
}

} // namespace
} // namespace corvane::RenamePlan
