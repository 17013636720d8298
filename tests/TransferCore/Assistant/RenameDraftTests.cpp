/*
 * Checks the way from a model's answer about renaming files to the names the user gets. Parts is
 * first trimmed to what the request asks for, then written as a pattern of rename tokens, and
 * RenameDraft.makeOptions bounds that pattern and its counter and merges them into the current
 * options. The suites test these steps separately, and the examples near the end run them in
 * sequence up to RenamePlan::plan. Requests are tried in English and in Polish.
 */
#include "TransferCore/Assistant/RenameDraft.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace corvane {
namespace {

using Parts = RenameDraft::Parts;
using Position = Parts::Position;

struct PatternCase {
    std::string name;
    // Fields left out of the initializer keep their defaults, so a row names only what it is
    // about.
    Parts parts;
    std::string expected;
};

class PatternTextTest : public testing::TestWithParam<PatternCase> {};

TEST_P(PatternTextTest, WritesThePartsInTheRenameTokens)
{
    EXPECT_EQ(GetParam().parts.patternText(), GetParam().expected);
}

// A date, or a counter in front, is set off by a space, but a counter at the end joins directly:
// "[N][C]". Without any part the old name is used, as a pattern needs something before the
// extension. Literals lose their brackets, slashes and colons, so "[N]a/b:c" becomes "Nabc" and
// cannot act as a token or a path. Spaces at the outer ends go, while the one between "Holiday"
// and "[N]" stays. An extension loses its outer dots and spaces but keeps inner dots; if nothing
// is left, "[E]" keeps the old one.
INSTANTIATE_TEST_SUITE_P(
    Parts, PatternTextTest,
    testing::Values(PatternCase{"nothingKept", Parts{}, "[N].[E]"},
                    PatternCase{
                        "dateFirstCounterLast",
                        Parts{.keepsOldName = true, .counter = Position::end, .date = Position::start},
                        "[Y]-[M]-[D] [N][C].[E]"},
                    PatternCase{"counterFirstDateLast",
                                Parts{.textBefore = "x", .counter = Position::start, .date = Position::end},
                                "[C] x [Y]-[M]-[D].[E]"},
                    PatternCase{"onlyACounter", Parts{.counter = Position::start}, "[C].[E]"},
                    PatternCase{"literalsAroundTheOldName",
                                Parts{.textBefore = " Holiday ", .keepsOldName = true, .textAfter = "_old "},
                                "Holiday [N]_old.[E]"},
                    PatternCase{"tokensAndSeparatorsCleanedFromLiterals",
                                Parts{.textBefore = "[N]a/b:c\u200E", .keepsOldName = true}, "Nabc[N].[E]"},
                    PatternCase{"newExtensionWithoutDotsAndSpaces",
                                Parts{.keepsOldName = true, .newExtension = " .tar.gz. "}, "[N].tar.gz"},
                    PatternCase{"extensionOfOnlyDotsKeepsTheOld",
                                Parts{.keepsOldName = true, .newExtension = ". ."}, "[N].[E]"}),
    [](const auto &info) { return info.param.name; });

struct RequestCase {
    std::string name;
    std::string request;
    // What the model is taken to have answered, which may hold more than the request asked for or
    // put it in the wrong place.
    Parts answer;
    Parts expected;
};

class KeepingRequestedTest : public testing::TestWithParam<RequestCase> {};

// Compares whole Parts values, so a row also fails when a part it does not mention changes.
TEST_P(KeepingRequestedTest, DropsWhatTheRequestDoesNotAskFor)
{
    EXPECT_EQ(GetParam().answer.keepingRequested(GetParam().request), GetParam().expected);
}

// A literal must occur in the request, letter case aside, and five words are too many even when
// they do. A counter needs a word for it or a digit, and a date needs its word. Positions come
// from the request, not from the answer: "in front" or "na początku" moves a part to the start,
// and "1, 2, 3" with no place named moves the counter to the end. When date and counter both ask
// for the front, the date gets it and the counter goes last.
INSTANTIATE_TEST_SUITE_P(
    Requests, KeepingRequestedTest,
    testing::Values(
        RequestCase{"inventedTextsDropped", "add the date",
                    Parts{.textBefore = "photo",
                          .keepsOldName = true,
                          .textAfter = "x",
                          .date = Position::end,
                          .newExtension = "jpg"},
                    Parts{.keepsOldName = true, .date = Position::end}},
        RequestCase{"punctuationAroundARequestedText", "add _old at the end",
                    Parts{.keepsOldName = true, .textAfter = "_old"},
                    Parts{.keepsOldName = true, .textAfter = "_old"}},
        RequestCase{"textOfFiveWordsDropped", "call them a b c d e", Parts{.textBefore = "a b c d e"},
                    Parts{}},
        RequestCase{"counterWithoutCounterWordOrDigitDropped", "call them holiday",
                    Parts{.textBefore = "holiday", .counter = Position::end}, Parts{.textBefore = "holiday"}},
        RequestCase{"aDigitAsksForACounter", "call them holiday 1, 2, 3",
                    Parts{.textBefore = "holiday", .counter = Position::start},
                    Parts{.textBefore = "holiday", .counter = Position::end}},
        RequestCase{"counterAtTheFront", "put a number in front",
                    Parts{.keepsOldName = true, .counter = Position::end},
                    Parts{.keepsOldName = true, .counter = Position::start}},
        RequestCase{"dateTakesTheFrontFromTheCounter", "date and number at the beginning",
                    Parts{.keepsOldName = true, .counter = Position::start, .date = Position::start},
                    Parts{.keepsOldName = true, .counter = Position::end, .date = Position::start}},
        RequestCase{"dateWithoutDateWordDropped", "number them",
                    Parts{.keepsOldName = true, .counter = Position::end, .date = Position::end},
                    Parts{.keepsOldName = true, .counter = Position::end}},
        RequestCase{"polishDateAtTheStart", "dodaj datę na początku",
                    Parts{.keepsOldName = true, .date = Position::end},
                    Parts{.keepsOldName = true, .date = Position::start}},
        RequestCase{"polishCounter", "nazwij je Wakacje i numer dwucyfrowy",
                    Parts{.textBefore = "wakacje", .counter = Position::end},
                    Parts{.textBefore = "wakacje", .counter = Position::end}}),
    [](const auto &info) { return info.param.name; });

TEST(RenameDraftOptionsTest, BoundsTheCounterOnlyWhenThePatternHasOne)
{
    RenamePlan::Options current;
    // The sevens match no default and no bound used below, so a counter value that slipped through
    // from the current options would be seen.
    current.pattern = {"[N]", 7, 7, 7};
    current.replacement.isCaseSensitive = true;

    // Each number lies outside its range: start -5 rises to 0, step 5000 falls to 1000 and width 0
    // rises to 1. The spaces around the pattern are trimmed.
    const RenameDraft draft{
        .pattern = " [N]-[C] ", .counterStart = -5, .counterStep = 5'000, .counterWidth = 0};
    const RenamePlan::Options options = draft.makeOptions(current);
    EXPECT_EQ(options.pattern, (RenamePlan::Pattern{"[N]-[C]", 0, 1'000, 1}));
    EXPECT_EQ(options.casing, RenamePlan::Casing::unchanged);
    // The draft has no text to find, and the user's choice about letter case outlives it.
    EXPECT_TRUE(options.replacement.isCaseSensitive);

    // The other ends of the ranges: start stops at 1000000 and width at 10. The missing step
    // becomes 1, not the current 7.
    EXPECT_EQ((RenameDraft{.pattern = "[N]-[C]", .counterStart = 2'000'000, .counterWidth = 50})
                  .makeOptions(current)
                  .pattern,
              (RenamePlan::Pattern{"[N]-[C]", 1'000'000, 1, 10}));
    // With a counter token but no numbers, the count starts at 1 in steps of 1, one digit wide.
    EXPECT_EQ(RenameDraft{.pattern = "[C]"}.makeOptions(current).pattern,
              (RenamePlan::Pattern{"[C]", 1, 1, 1}));
    // Without "[C]" in the pattern the draft's start of 5 has nothing to act on, so the counter
    // goes back to 1, 1, 1.
    EXPECT_EQ((RenameDraft{.pattern = "x[N]", .counterStart = 5}).makeOptions(current).pattern,
              (RenamePlan::Pattern{"x[N]", 1, 1, 1}));
    // A pattern that would make folders, or none at all, keeps the sheet's own text.
    EXPECT_EQ(RenameDraft{.pattern = "a/[N]"}.makeOptions(current).pattern.text, "[N]");
    EXPECT_EQ(RenameDraft{.pattern = "  "}.makeOptions(current).pattern.text, "[N]");
}

struct ReplacementCase {
    std::string name;
    RenameDraft draft;
    // An empty Replacement marks a draft that was refused, not one that leaves the current
    // replacement alone.
    RenamePlan::Replacement expected;
};

class RenameDraftReplacementTest : public testing::TestWithParam<ReplacementCase> {};

TEST_P(RenameDraftReplacementTest, TakesAReplacementOnlyWhole)
{
    RenamePlan::Options current;
    // Starts with texts and the expression flag already set. Rows that expect false there prove
    // that the flag comes from the draft, and refused rows prove that "keep" and "me" are cleared.
    current.replacement = {"keep", "me", true, false};
    EXPECT_EQ(GetParam().draft.makeOptions(current).replacement, GetParam().expected);
}

// The text to find is trimmed, but the replacement is not, since " - " may be meant with its
// spaces. "IMG_(" is refused as an expression because its group is never closed, yet is fine as
// plain text. A slash or a control character in the replacement discards the text to find as well,
// because half a replacement would do something nobody asked for. A blank text to find gives
// nothing to replace.
INSTANTIATE_TEST_SUITE_P(
    Replacements, RenameDraftReplacementTest,
    testing::Values(
        ReplacementCase{"plainTrimmedFind", RenameDraft{.find = " _copy ", .replaceWith = ""},
                        RenamePlan::Replacement{"_copy", "", false, false}},
        ReplacementCase{"absentReplacementIsEmpty", RenameDraft{.find = "_copy"},
                        RenamePlan::Replacement{"_copy", "", false, false}},
        ReplacementCase{"replacementNotTrimmed", RenameDraft{.find = "-", .replaceWith = " - "},
                        RenamePlan::Replacement{"-", " - ", false, false}},
        ReplacementCase{
            "validExpression",
            RenameDraft{.find = "IMG_(\\d+)", .replaceWith = "photo $1", .isRegularExpression = true},
            RenamePlan::Replacement{"IMG_(\\d+)", "photo $1", true, false}},
        ReplacementCase{"expressionThatDoesNotCompile",
                        RenameDraft{.find = "IMG_(", .replaceWith = "x", .isRegularExpression = true},
                        RenamePlan::Replacement{}},
        ReplacementCase{"unbalancedBracketIsFineAsPlainText",
                        RenameDraft{.find = "IMG_(", .replaceWith = "x"},
                        RenamePlan::Replacement{"IMG_(", "x", false, false}},
        ReplacementCase{"slashInReplacement", RenameDraft{.find = "a", .replaceWith = "b/c"},
                        RenamePlan::Replacement{}},
        ReplacementCase{"controlCharacterInReplacement", RenameDraft{.find = "a", .replaceWith = "b\n"},
                        RenamePlan::Replacement{}},
        ReplacementCase{"blankFind", RenameDraft{.find = " ", .replaceWith = "-"},
                        RenamePlan::Replacement{}}),
    [](const auto &info) { return info.param.name; });

// The instructions' own example requests, from the parts a model would answer to the names the user sees.
struct ExampleCase {
    std::string name;
    std::string request;
    Parts answer;
    // The least number of digits, padded with zeros: 3 turns 1 into 001. Rows without a counter
    // pass 1, which has no effect on them.
    std::int64_t counterWidth;
    // One name for each source, in the order of the sources.
    std::vector<std::string> expected;
};

class RenameExampleTest : public testing::TestWithParam<ExampleCase> {};

TEST_P(RenameExampleTest, GivesTheNamesTheUserExpects)
{
    const ExampleCase &row = GetParam();
    // Noon UTC is the same day in every zone from UTC-11 to UTC+11.
    const Date shot = Date(std::chrono::sys_days(std::chrono::year{2025} / 7 / 14).time_since_epoch() +
                           std::chrono::hours(12));
    // The extensions differ in letter case to show that "[E]" copies each file's own one
    // unchanged.
    const std::vector<RenamePlan::Source> sources{{"IMG_0001.jpg", shot}, {"IMG_0002.JPG", shot}};
    // The request has to filter the parts before they become a pattern; once they are text, an
    // invented word can no longer be told from a requested one.
    const RenameDraft draft{.pattern = row.answer.keepingRequested(row.request).patternText(),
                            .counterStart = 1,
                            .counterStep = 1,
                            .counterWidth = row.counterWidth};
    std::vector<std::string> names;
    // Starts from default options, so the names depend on the row alone and not on settings left
    // in the sheet.
    for (const RenamePlan::Entry &entry : RenamePlan::plan(sources, draft.makeOptions({}), {}))
        names.push_back(entry.newName);
    EXPECT_EQ(names, row.expected);
}

// In the first row the parts become "holiday[C].[E]", and counting from 1 with three digits gives
// holiday001.jpg and holiday002.JPG. In the last row ".jpeg" loses its dot and the pattern is
// "[N].jpeg", so both files get the same lower-case extension. The date rows show the space that
// separates the date from the old name on either side.
INSTANTIATE_TEST_SUITE_P(Examples, RenameExampleTest,
                         testing::Values(ExampleCase{"holidayWithThreeDigits",
                                                     "call them holiday with a three digit number",
                                                     Parts{.textBefore = "holiday", .counter = Position::end},
                                                     3,
                                                     {"holiday001.jpg", "holiday002.JPG"}},
                                         ExampleCase{"dateInFront",
                                                     "add the date in front",
                                                     Parts{.keepsOldName = true, .date = Position::start},
                                                     1,
                                                     {"2025-07-14 IMG_0001.jpg", "2025-07-14 IMG_0002.JPG"}},
                                         ExampleCase{"polishTwoDigitNumber",
                                                     "nazwij je wakacje i numer dwucyfrowy",
                                                     Parts{.textBefore = "wakacje", .counter = Position::end},
                                                     2,
                                                     {"wakacje01.jpg", "wakacje02.JPG"}},
                                         ExampleCase{"polishDateAtTheEnd",
                                                     "dodaj datę na końcu",
                                                     Parts{.keepsOldName = true, .date = Position::end},
                                                     1,
                                                     {"IMG_0001 2025-07-14.jpg", "IMG_0002 2025-07-14.JPG"}},
                                         ExampleCase{"suffixOld",
                                                     "add _old at the end",
                                                     Parts{.keepsOldName = true, .textAfter = "_old"},
                                                     1,
                                                     {"IMG_0001_old.jpg", "IMG_0002_old.JPG"}},
                                         ExampleCase{"newExtension",
                                                     "change the extension to jpeg",
                                                     Parts{.keepsOldName = true, .newExtension = ".jpeg"},
                                                     1,
                                                     {"IMG_0001.jpeg", "IMG_0002.jpeg"}}),
                         [](const auto &info) { return info.param.name; });

} // namespace
} // namespace corvane
