/*
 * Pins down how new file names are worked out from old ones and how a whole batch of them is
 * judged. The first half feeds one source and a counter to newName and covers tokens, replacing,
 * casing and dates. The second half hands batches to plan, together with the names already in the
 * folder, and compares the resulting entries and their problems. Date results depend on the
 * process time zone, which an environment object registered at start-up sets before the first test
 * runs.
 */
#include "TransferCore/Rename/RenamePlan.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <ostream>
#include <string>
#include <vector>

namespace corvane::RenamePlan {

// Shows an entry readably when a plan differs from the expected one.
void PrintTo(const Entry &entry, std::ostream *out)
{
    *out << '"' << entry.oldName << "\" -> \"" << entry.newName << '"';
    // The kind is printed as its number, so problems with the same text can still be told apart.
    if (entry.problem)
        *out << " problem " << static_cast<int>(entry.problem->kind) << " \"" << entry.problem->text << '"';
}

namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;

// Counts from 1 in steps of 1, with replacing and casing off, so a row shows the effect of the
// template alone.
Options patternOptions(std::string text, std::int64_t width = 1)
{
    return Options{Pattern{std::move(text), 1, 1, width}, Replacement{}, Casing::unchanged};
}

// The replacement's fields are, in order, the search text, its substitute, whether the search is a
// regular expression and whether case matters.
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
    // POSIX writes the offset with the opposite sign, so XXX-10 means ten hours ahead of UTC. The
    // C library picks up the changed variable through tzset.
    void SetUp() override
    {
        ::setenv("TZ", "XXX-10", 1);
        ::tzset();
    }
};
// The variable exists so that registration happens during static initialisation, before the tests
// are run. GoogleTest takes ownership of the object, so it must not be deleted here. The zone then
// holds for the whole test process.
const auto *const pinnedZone = testing::AddGlobalTestEnvironment(new PinnedZone);

// 2024-03-31 20:00:00 UTC, which is 1 April 06:00 in the pinned zone.
const Date lateMarch = Date{std::chrono::sys_days{std::chrono::year{2024} / 3 / 31}.time_since_epoch() + 20h};

struct NewNameCase {
    std::string name;
    Options options;
    // Split at the last dot, so archive.tar.gz has the extension gz, while the leading dot of
    // .profile starts none. With no extension, [N].[E] leaves no dot behind README.
    std::string source;
    // Goes into the name as given: 7 prints as 7 although the pattern starts at 1. The width is
    // held between 1 and 20 and includes the minus sign, so -5 at width 3 is -05. A number longer
    // than the width is kept whole.
    std::int64_t counter;
    std::string expected;
};

class NewNameTest : public testing::TestWithParam<NewNameCase> {};

TEST_P(NewNameTest, ExpandsTheTemplateThenReplacesThenCases)
{
    const NewNameCase &row = GetParam();
    EXPECT_EQ(newName(row.options, Source{row.source, lateMarch}, row.counter), row.expected);
}

// Ranges count from 1 and include both ends, so [N2-4] of abcdef is bcd. They count graphemes, so
// an e with its combining accent is one position. A start of 0 or a space leaves the token as
// literal text, but an unreadable end runs to the end of the name: [N2-x] gives bcdef. A bare
// trailing hyphen does not, so [N2-] is just b. Reversed ranges and those past the end give
// nothing.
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

// Replacing works on the expanded name before casing: A.JPG becomes A.Jpeg, then a.jpeg, whereas
// casing first would leave no JPG for the case-sensitive search. In literal mode $1 and a
// backslash are plain text; in regex mode $1 and $2 are groups. An invalid pattern or a missing
// group leaves the name alone. x* matches the empty string at positions 0, 1 and 2 of ab, hence
// -a-b-. newName lets a slash through; plan is what rejects it.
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

// An empty Replacement changes nothing, so just the casing shows. Upper case can lengthen a name,
// as ß becomes SS, and capitalised also lowers the remaining letters, turning wORLD into World.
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

// A known date token without a date expands to nothing, unlike an unknown token, which stays in
// the name as text.
TEST(RenamePlanDates, ASourceWithoutADateGivesNothing)
{
    EXPECT_EQ(newName(patternOptions("x[Y][M][D]"), Source{"a", std::nullopt}, 1), "x");
    EXPECT_EQ(datePart('Q', lateMarch), "");
}

TEST(RenamePlanDates, SmallMonthsAndDaysAreZeroPadded)
{
    // 01:00 UTC is 11:00 in the pinned zone, so the day is the same in both and the padding alone
    // is tested. The year is padded to four digits.
    const Date early = Date{std::chrono::sys_days{std::chrono::year{812} / 2 / 3}.time_since_epoch() + 1h};
    EXPECT_EQ(datePart('Y', early), "0812");
    EXPECT_EQ(datePart('M', early), "02");
    EXPECT_EQ(datePart('D', early), "03");
}

TEST(RenamePlanFind, ARunawayPatternEndsWithinItsLimitAndLeavesTheNames)
{
    // The final ! keeps $ from matching, so a backtracking engine goes on trying ways to divide
    // the 40 letters among the nested groups, and their number doubles with each letter.
    const std::string name = std::string(40, 'a') + "!";
    const Options options = findOptions("[N]", {"(a+)+$", "x", true, true});
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(newName(options, Source{name, std::nullopt}, 1), name);
    const std::vector<Entry> entries =
        plan({Source{name, std::nullopt}, Source{"aa", std::nullopt}}, options, {});
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].newName, name);
    // Alone, aa matches the pattern at once and would become x, so an unchanged aa shows that the
    // first name's time-out affects the rest of the batch.
    EXPECT_EQ(entries[1].newName, "aa") << "a pattern that ran out of time counts as not compiling for all";
}

TEST(RenamePlanCasing, RawTextsInTheSheetsOrder)
{
    EXPECT_EQ(toString(Casing::capitalised), "capitalised");
    EXPECT_EQ(parseEnum<Casing>("lower"), Casing::lower);
    EXPECT_EQ(allCases<Casing>().front(), Casing::unchanged);
}

// The new name is nothing but the counter, so a row can aim at an exact collision: start 1 with
// step 0 gives every source the name 1.
Options counterOptions(std::int64_t start, std::int64_t step, Replacement replacement = {})
{
    return Options{Pattern{"[C]", start, step, 1}, std::move(replacement), Casing::unchanged};
}

Entry fine(std::string oldName, std::string newName)
{
    return Entry{std::move(oldName), std::move(newName), std::nullopt};
}

Entry blocked(std::string oldName, std::string newName, Problem problem)
{
    return Entry{std::move(oldName), std::move(newName), std::move(problem)};
}

struct PlanCase {
    std::string name;
    std::vector<std::string> sources;
    Options options;
    // Names already in the folder. A source may be listed too and does not collide with itself,
    // even in the other Unicode form, but a second listed name that differs from it in case alone
    // does block.
    std::vector<std::string> existing;
    std::vector<Entry> expected;
    // Expected to be true when a renamed entry takes an old name from the batch, its own in
    // another case included. In a swap, renaming one file after the other would meet a name still
    // in use.
    bool reusesOldNames;
};

// GoogleTest finds this through argument-dependent lookup and prints the row's name instead of
// dumping the struct's bytes.
void PrintTo(const PlanCase &row, std::ostream *out)
{
    *out << row.name;
}

// A blocked source keeps its old name, which therefore stays taken. In the chain row the counter
// gives source 1 the name 0, which the pattern empties; 1 stays, so 2 cannot become 1, 3 cannot
// become 2 and 9 cannot become 3.
class PlanTest : public testing::TestWithParam<PlanCase> {};

TEST_P(PlanTest, DecidesEveryNameAndWhetherOldNamesAreReused)
{
    const PlanCase &row = GetParam();
    std::vector<Source> sources;
    for (const std::string &name : row.sources)
        sources.push_back(Source{name, lateMarch});
    const std::vector<Entry> entries = plan(sources, row.options, row.existing);
    EXPECT_EQ(entries, row.expected);
    EXPECT_EQ(reusesOldNames(entries), row.reusesOldNames);
}

// Both constants display as café, but this one ends in a single code point and the other in an e
// plus a combining accent. Their bytes differ, while Unicode treats them as equivalent.
const std::string composedCafe = "caf\u00e9";
const std::string decomposedCafe = "cafe\u0301";

// Names are compared regardless of case and Unicode form. Unchanged names claim theirs first,
// wherever they stand; after that the earlier source wins, so one.txt gets one and ONE.md is
// refused ONE. collidesInBatch carries the old name of the source that holds the place. Swaps and
// rotations pass because the old names are given up. The exact name .. is refused, but a..b is
// allowed. A change of Unicode form alone is blocked with a problem of its own.
INSTANTIATE_TEST_SUITE_P(
    Collisions, PlanTest,
    testing::Values(
        PlanCase{"startingOptionsChangeNothing",
                 {"a", "b"},
                 patternOptions("[N]"),
                 {"a", "b"},
                 {fine("a", "a"), fine("b", "b")},
                 false},
        PlanCase{"counterRunsInSourceOrder",
                 {"a.txt", "b.txt"},
                 patternOptions("[N]-[C].[E]", 3),
                 {"a.txt", "b.txt"},
                 {fine("a.txt", "a-001.txt"), fine("b.txt", "b-002.txt")},
                 false},
        PlanCase{"laterNameDifferingInCaseOnly",
                 {"one.txt", "ONE.md"},
                 patternOptions("[N]"),
                 {},
                 {fine("one.txt", "one"), blocked("ONE.md", "ONE", Problem::collidesInBatch("one.txt"))},
                 false},
        PlanCase{"anUnchangedNameClaimsBeforeEarlierOnes",
                 {"one.txt", "One"},
                 patternOptions("[N]"),
                 {},
                 {blocked("one.txt", "one", Problem::collidesInBatch("One")), fine("One", "One")},
                 false},
        PlanCase{"anUnchangedNameKeepsItsPlaceEvenWhenLater",
                 {"2", "1"},
                 counterOptions(1, 0),
                 {},
                 {blocked("2", "1", Problem::collidesInBatch("1")), fine("1", "1")},
                 false},
        PlanCase{
            "swap", {"2", "1"}, counterOptions(1, 1), {"1", "2"}, {fine("2", "1"), fine("1", "2")}, true},
        PlanCase{"rotation",
                 {"2", "3", "1"},
                 counterOptions(1, 1),
                 {"1", "2", "3"},
                 {fine("2", "1"), fine("3", "2"), fine("1", "3")},
                 true},
        PlanCase{"caseOnlyChange",
                 {"Photo.JPG"},
                 findOptions("[N].[E]", {}, Casing::lower),
                 {"Photo.JPG"},
                 {fine("Photo.JPG", "photo.jpg")},
                 true},
        PlanCase{"existingNameInAnyCase",
                 {"a"},
                 patternOptions("README"),
                 {"a", "readme"},
                 {blocked("a", "README", Problem::collidesWithExisting())},
                 false},
        PlanCase{"existingNameDifferingInCaseFromASource",
                 {"README"},
                 patternOptions("Readme"),
                 {"README", "Readme"},
                 {blocked("README", "Readme", Problem::collidesWithExisting())},
                 false},
        PlanCase{"emptyName",
                 {"ab", "cd"},
                 findOptions("[N]", {"^ab$", "", true, false}),
                 {},
                 {blocked("ab", "", Problem::unusableName("an empty name")), fine("cd", "cd")},
                 false},
        PlanCase{
            "slashBroughtInByTheReplacement",
            {"a_b.txt", "cd"},
            findOptions("[N].[E]", {"_", "/", false, false}),
            {},
            {blocked("a_b.txt", "a/b.txt", Problem::unusableName("a slash or backslash")), fine("cd", "cd")},
            false},
        PlanCase{"traversalAndControlCharacter",
                 {"x", "a_b"},
                 findOptions("[N]", {"^x$|_", "..", true, true}, Casing::unchanged),
                 {},
                 {blocked("x", "..", Problem::unusableName(R"(the name "." or "..")")), fine("a_b", "a..b")},
                 false},
        PlanCase{"tabReadsAsItsEscape",
                 {"a_b"},
                 findOptions("[N]", {"_", "\t", false, false}),
                 {},
                 {blocked("a_b", "a\tb", Problem::unusableName("the control character \"\\t\""))},
                 false},
        PlanCase{"blockedNamesBlockInChains",
                 {"1", "2", "3", "9"},
                 counterOptions(0, 1, {"^0$", "", true, false}),
                 {},
                 {blocked("1", "", Problem::unusableName("an empty name")),
                  blocked("2", "1", Problem::collidesInBatch("1")),
                  blocked("3", "2", Problem::collidesInBatch("2")),
                  blocked("9", "3", Problem::collidesInBatch("3"))},
                 false},
        PlanCase{
            "composedAndDecomposedCollideInBatch",
            {decomposedCafe + ".txt", composedCafe + ".md"},
            patternOptions("[N]"),
            {},
            {fine(decomposedCafe + ".txt", decomposedCafe),
             blocked(composedCafe + ".md", composedCafe, Problem::collidesInBatch(decomposedCafe + ".txt"))},
            false},
        PlanCase{"composedCollidesWithDecomposedExisting",
                 {"x"},
                 patternOptions(composedCafe),
                 {"x", decomposedCafe},
                 {blocked("x", composedCafe, Problem::collidesWithExisting())},
                 false},
        PlanCase{"aSourceListedInTheOtherForm",
                 {composedCafe},
                 findOptions("[N]", {}, Casing::upper),
                 {decomposedCafe},
                 {fine(composedCafe, "CAF\u00c9")},
                 true},
        PlanCase{"recomposingAloneIsNoRename",
                 {decomposedCafe},
                 findOptions("[N]", {decomposedCafe, composedCafe, false, true}),
                 {decomposedCafe},
                 {blocked(decomposedCafe, composedCafe, Problem::normalisationOnly())},
                 false}),
    [](const auto &info) { return info.param.name; });

TEST(RenamePlanEntry, OnlyAChangeOfNameWithoutAProblemIsRenamed)
{
    // The bytes differ, but the names are canonically equivalent, so this is no change of name
    // even though no problem is set. A change of case does count.
    EXPECT_FALSE(fine(decomposedCafe, composedCafe).changesName());
    EXPECT_TRUE(fine("a", "A").willRename());
    EXPECT_FALSE(blocked("a", "b", Problem::collidesWithExisting()).willRename());
}

// The first source gets 9223372036854775807, and adding the step of 1 lands on the lowest 64-bit
// value. Signed overflow is undefined in C++, so a plain signed addition would not guarantee this
// result.
TEST(RenamePlanCounter, WrapsAroundInSixtyFourBits)
{
    const std::vector<Entry> entries =
        plan({Source{"a", std::nullopt}, Source{"b", std::nullopt}}, counterOptions(INT64_MAX, 1), {});
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].newName, "-9223372036854775808");
}

} // namespace
} // namespace corvane::RenamePlan
