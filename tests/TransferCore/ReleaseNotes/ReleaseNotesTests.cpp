/*
 * Checks how release notes are decoded from JSON, ordered by version, picked for display at start
 * and put into a language. Most groups are tables: a row struct feeds one parameterized test, and
 * the row's name becomes the test's name. The selection tests build on the version order, because
 * releasesToShow and releasesBetween compare versions by value, not by text. Decoding is strict
 * about the fields it knows and tolerant of keys it does not, and a document with one bad item is
 * refused as a whole.
 */
#include "TransferCore/ReleaseNotes/ReleaseNotes.h"

#include "TransferCore/DecodingError.h"

#include "tests/support/CaughtError.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane {
namespace {

using Release = ReleaseNotes::Release;
using Item = ReleaseNotes::Item;
using Audience = ReleaseNotes::Audience;

// Builds an item with an English title only: no Polish text and no detail. The audience defaults
// to users, so a call with just a title gives a note that the selection keeps.
Item note(std::string title, Audience audience = Audience::users)
{
    return Item{audience, {std::move(title), std::nullopt}, std::nullopt};
}

// Reduces releases to their version text in the order given, so one comparison checks both the
// choice and the order. The text is kept as written, which lets a test tell "1.3" from "1.3.0"
// although they rank as equal.
std::vector<std::string> versions(const std::vector<Release> &releases)
{
    std::vector<std::string> result;
    for (const Release &release : releases)
        result.push_back(release.version);
    return result;
}

// -- Version order --

struct CompareRow {
    const char *name;
    const char *a;
    const char *b;
    // The exact result for a against b: 1 when a is newer, 0 when they are equal, -1 when a is
    // older. Another positive or negative number would fail the test.
    int expected;
};

class CompareVersionsTest : public ::testing::TestWithParam<CompareRow> {};

TEST_P(CompareVersionsTest, OrdersByNumbersAndBothWaysAgree)
{
    const CompareRow &row = GetParam();
    EXPECT_EQ(ReleaseNotes::compareVersions(row.a, row.b), row.expected);
    // Swapping the arguments must negate the result, and 0 stays 0. A comparison that disagreed
    // with itself when swapped could not be used for sorting.
    EXPECT_EQ(ReleaseNotes::compareVersions(row.b, row.a), -row.expected);
}

// Versions are compared number by number, and a position that one side lacks counts as 0. So
// "1.10" beats "1.9" because 10 > 9, "1.2" equals "1.2.0", and "1.2" beats "1.2.-1" because 0 >
// -1. Text that is no number gives 0 instead of an error. The limits are those of a signed 64-bit
// integer: 9223372036854775807 still counts, while one more becomes 0 and is not clamped to the
// maximum.
INSTANTIATE_TEST_SUITE_P(
    Versions, CompareVersionsTest,
    ::testing::Values(
        CompareRow{"twoDigitMinorIsNewer", "1.10", "1.9", 1},
        CompareRow{"trailingZeroIsTheSame", "1.2", "1.2.0", 0},
        CompareRow{"longerWithNonZeroIsNewer", "1.2.1", "1.2", 1},
        CompareRow{"missingPositionBeatsNegative", "1.2", "1.2.-1", 1},
        CompareRow{"letterSuffixMakesThePieceZero", "2.0b1", "2", 0},
        CompareRow{"dashSuffixMakesThePieceZero", "1.0-beta", "1", 0},
        CompareRow{"emptyPiecesAreDropped", "1..2", "1.2", 0},
        CompareRow{"leadingAndTrailingDots", ".5.", "5", 0}, CompareRow{"emptyTextIsZero", "", "0", 0},
        CompareRow{"questionMarkIsZero", "?", "0", 0},
        CompareRow{"questionMarkIsOlderThanAnyRelease", "?", "0.1", -1},
        CompareRow{"plusSignIsAllowed", "+3", "3", 0}, CompareRow{"minusSignIsNegative", "-1", "0", -1},
        CompareRow{"loneSignIsZero", "-", "0", 0}, CompareRow{"blankInsideAPieceIsZero", " 1", "0", 0},
        CompareRow{"largestNumberStillCounts", "9223372036854775807", "9223372036854775806", 1},
        CompareRow{"smallestNumberStillCounts", "-9223372036854775808", "-9223372036854775807", -1},
        CompareRow{"overflowIsZero", "9223372036854775808", "0", 0},
        CompareRow{"negativeOverflowIsZero", "-9223372036854775809", "0", 0},
        CompareRow{"nonAsciiDigitIsZero", "\xd9\xa1", "0", 0}),
    [](const ::testing::TestParamInfo<CompareRow> &info) { return std::string(info.param.name); });

// -- Selection at start --

// Out of order on purpose; 1.3 and 1.3.0 are the same version, 1.3.5 has only internal notes and 1.4 one of
// each kind.
ReleaseNotes sampleNotes()
{
    // With "1.2" last seen and "1.4" running, the lower end is left out and the upper end is
    // included, which gives 1.3, 1.4, 1.3.5 and 1.3.0. Release 1.3.5 then drops out because it has
    // no user notes, and sorting newest first leaves 1.4, 1.3, 1.3.0, with the two equal versions
    // in the order they have here.
    return ReleaseNotes{{
        Release{"1.5", "2026-09-01", {note("five")}},
        Release{"1.1", "2026-01-01", {note("one")}},
        Release{"1.3", "2026-05-01", {note("three")}},
        Release{"1.4", "2026-07-01", {note("four"), note("four inside", Audience::internal)}},
        Release{"1.2", "2026-03-01", {note("two")}},
        Release{"1.3.5", "2026-06-01", {note("build only", Audience::internal)}},
        Release{"1.3.0", "2026-05-02", {note("three again")}},
    }};
}

struct ShowRow {
    const char *name;
    // Empty when no version was stored. Only then does hasRunBefore matter: true shows the notes
    // of the current version alone, false shows nothing.
    std::optional<std::string> lastSeen;
    bool hasRunBefore;
    const char *current;
    std::vector<std::string> expected;
};

class ReleasesToShowTest : public ::testing::TestWithParam<ShowRow> {};

TEST_P(ReleasesToShowTest, ChoosesByTheLastSeenVersion)
{
    const ShowRow &row = GetParam();
    EXPECT_EQ(versions(sampleNotes().releasesToShow(row.lastSeen, row.hasRunBefore, row.current)),
              row.expected);
}

// A stored version selects what is newer than it, up to and including the current one, so an equal
// or newer stored version gives an empty list. The current version is matched by value: "1.4.0"
// finds the release written "1.4". A "?" counts as 0 on either side: as the current version it is
// older than "1.2" and shows nothing, and as the stored one it lets both 1.1 and 1.2 through.
INSTANTIATE_TEST_SUITE_P(
    Start, ReleasesToShowTest,
    ::testing::Values(
        ShowRow{"updateShowsTheReleasesBetweenNewestFirst", "1.2", true, "1.4", {"1.4", "1.3", "1.3.0"}},
        ShowRow{"storedVersionOutweighsTheRunBeforeFlag", "1.2", false, "1.4", {"1.4", "1.3", "1.3.0"}},
        ShowRow{"internalOnlyReleaseIsLeftOut", "1.3", true, "1.4", {"1.4"}},
        ShowRow{"sameVersionAgainShowsNothing", "1.4", true, "1.4", {}},
        ShowRow{"sameVersionWrittenLongerShowsNothing", "1.4", true, "1.4.0", {}},
        ShowRow{"downgradeShowsNothing", "1.5", true, "1.4", {}},
        ShowRow{"ranBeforeWithoutStoredVersionShowsTheCurrentAlone", std::nullopt, true, "1.4", {"1.4"}},
        ShowRow{"currentMatchedByValueNotText", std::nullopt, true, "1.4.0", {"1.4"}},
        ShowRow{"ranBeforeOnAnInternalOnlyVersionShowsNothing", std::nullopt, true, "1.3.5", {}},
        ShowRow{"ranBeforeOnAVersionWithoutNotesShowsNothing", std::nullopt, true, "1.6", {}},
        ShowRow{"firstRunShowsNothing", std::nullopt, false, "1.4", {}},
        ShowRow{"versionWithoutNumbersIsOlderThanAnyStored", "1.2", true, "?", {}},
        ShowRow{"storedVersionWithoutNumbersShowsEverythingUpToCurrent", "?", true, "1.2", {"1.2", "1.1"}}),
    [](const ::testing::TestParamInfo<ShowRow> &info) { return std::string(info.param.name); });

TEST(ReleaseNotesTest, SelectedReleasesKeepOnlyTheirUserNotesInOrder)
{
    const ReleaseNotes notes{
        {Release{"2.0",
                 "",
                 {note("a"), note("hidden", Audience::internal), note("b"), note("c", Audience::internal)}}}};
    // The upper bound "2" includes the release written "2.0", since bounds are compared by value
    // too.
    const std::vector<Release> shown = notes.releasesBetween("1", "2");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].items, (std::vector<Item>{note("a"), note("b")}));
    // The selection must filter exactly as userItems does, so the two cannot drift apart.
    EXPECT_EQ(shown[0].items, notes.releases[0].userItems());
    EXPECT_EQ(notes.releases[0].items.size(), 4u) << "the document itself keeps every note";
}

TEST(ReleaseNotesTest, EqualVersionsKeepTheirFileOrder)
{
    ReleaseNotes notes;
    // The written version is also stored as the date, to identify each release afterwards. The
    // values 3, 3.0 and 3.0.0 are equal, as are 1.0 and 1, so a stable newest-first sort must give
    // 3, 3.0, 3.0.0, 2, 1.0, 1. Sorting by text or reversing an ascending result would break the
    // order within a group.
    for (const char *version : {"3", "1.0", "3.0", "2", "3.0.0", "1"})
        notes.releases.push_back(Release{version, version, {note(version)}});
    const std::vector<Release> shown = notes.releasesBetween("0", "9");
    std::vector<std::string> dates;
    for (const Release &release : shown)
        dates.push_back(release.date);
    EXPECT_EQ(dates, (std::vector<std::string>{"3", "3.0", "3.0.0", "2", "1.0", "1"}));
}

// -- Decoding --

TEST(ReleaseNotesTest, DecodesTheDocumentIgnoringUnknownKeys)
{
    // The keys "schema", "codename", "id" and the language "de" are unknown and must not cause a
    // refusal, so a document may carry more than this decoder reads. A null "pl" or "detail" is
    // read as absent, and an empty date or an empty item list is accepted.
    const ReleaseNotes notes = ReleaseNotes::decode(R"({
        "schema": 3,
        "releases": [
            {"version": "1.4", "date": "2026-07-01", "codename": "Larch", "items": [
                {"audience": "users", "title": {"en": "Tabs", "pl": "Karty", "de": "Reiter"},
                 "detail": {"en": "Open many.", "pl": null}, "id": 7},
                {"audience": "internal", "title": {"en": "Refactor"}, "detail": null}
            ]},
            {"version": "1.3", "date": "", "items": []}
        ]
    })");
    const ReleaseNotes expected{{
        Release{"1.4",
                "2026-07-01",
                {Item{Audience::users, {"Tabs", "Karty"}, ReleaseNotes::Text{"Open many.", std::nullopt}},
                 Item{Audience::internal, {"Refactor", std::nullopt}, std::nullopt}}},
        Release{"1.3", "", {}},
    }};
    EXPECT_EQ(notes, expected);
}

struct RefusalRow {
    const char *name;
    const char *document;
};

class ReleaseNotesRefusalTest : public ::testing::TestWithParam<RefusalRow> {};

TEST_P(ReleaseNotesRefusalTest, RefusesTheWholeDocument)
{
    // Malformed JSON and a wrong field must both surface as DecodingError, so a caller has one
    // type to catch for a bad document.
    EXPECT_TRUE(test::caught<DecodingError>([&] { ReleaseNotes::decode(GetParam().document); }));
}

// Adjacent string literals are joined by the compiler, so the argument must itself be a literal.
// Commas inside a raw string do not split the macro argument, because the literal is a single
// token. The frame around the argument is well formed, which leaves the given fields as the reason
// for a refusal.
#define RELEASE(items) R"({"releases": [{"version": "1", "date": "d", "items": [)" items "]}]}"
#define ITEM(fields) RELEASE("{" fields "}")

// Audience names are matched exactly, so "Users" is refused like the unknown "beta". English text
// is required and may not be null, while "pl" may be null but not a number. In the last row the
// first item is good and the second lacks its title: the good one must not be returned on its own.
INSTANTIATE_TEST_SUITE_P(
    Strict, ReleaseNotesRefusalTest,
    ::testing::Values(
        RefusalRow{"notJson", "{\"releases\": ["}, RefusalRow{"empty", ""}, RefusalRow{"notAnObject", "[]"},
        RefusalRow{"missingReleases", "{\"release\": []}"},
        RefusalRow{"releasesNull", "{\"releases\": null}"},
        RefusalRow{"releasesNotAnArray", "{\"releases\": {}}"},
        RefusalRow{"releaseNotAnObject", "{\"releases\": [\"1.0\"]}"},
        RefusalRow{"versionAsNumber", R"({"releases": [{"version": 1.2, "date": "d", "items": []}]})"},
        RefusalRow{"missingDate", R"({"releases": [{"version": "1", "items": []}]})"},
        RefusalRow{"missingItems", R"({"releases": [{"version": "1", "date": "d"}]})"},
        RefusalRow{"audienceBeta", ITEM(R"("audience": "beta", "title": {"en": "t"})")},
        RefusalRow{"audienceInOtherCase", ITEM(R"("audience": "Users", "title": {"en": "t"})")},
        RefusalRow{"missingAudience", ITEM(R"("title": {"en": "t"})")},
        RefusalRow{"missingTitle", ITEM(R"("audience": "users")")},
        RefusalRow{"titleAsText", ITEM(R"("audience": "users", "title": "t")")},
        RefusalRow{"titleWithoutEnglish", ITEM(R"("audience": "users", "title": {"pl": "t"})")},
        RefusalRow{"englishNull", ITEM(R"("audience": "users", "title": {"en": null})")},
        RefusalRow{"polishAsNumber", ITEM(R"("audience": "users", "title": {"en": "t", "pl": 1})")},
        RefusalRow{"detailAsText", ITEM(R"("audience": "users", "title": {"en": "t"}, "detail": "d")")},
        RefusalRow{"oneBadItemAmongGoodOnes",
                   RELEASE(R"({"audience": "users", "title": {"en": "a"}}, {"audience": "users"})")}),
    [](const ::testing::TestParamInfo<RefusalRow> &info) { return std::string(info.param.name); });

#undef ITEM
#undef RELEASE

// -- Language --

struct LocalizedRow {
    const char *name;
    // A missing text and an empty one differ: without a value the English text is used, while ""
    // is returned as it is.
    std::optional<std::string> pl;
    const char *language;
    const char *expected;
};

class LocalizedTest : public ::testing::TestWithParam<LocalizedRow> {};

TEST_P(LocalizedTest, ChoosesPolishOnlyWhenAskedAndWritten)
{
    const LocalizedRow &row = GetParam();
    // The extra parentheses are needed because the preprocessor does not treat braces as grouping:
    // the comma inside them would otherwise split the macro's arguments.
    EXPECT_EQ((ReleaseNotes::Text{"English", row.pl}.localized(row.language)), row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Languages, LocalizedTest,
    ::testing::Values(LocalizedRow{"polishWhenWritten", "Polski", "pl", "Polski"},
                      LocalizedRow{"englishWhenPolishIsMissing", std::nullopt, "pl", "English"},
                      LocalizedRow{"emptyPolishIsStillPolish", "", "pl", ""},
                      LocalizedRow{"englishForEnglish", "Polski", "en", "English"},
                      LocalizedRow{"onlyTheExactCodeCounts", "Polski", "pl-PL", "English"}),
    [](const ::testing::TestParamInfo<LocalizedRow> &info) { return std::string(info.param.name); });

} // namespace
} // namespace corvane
