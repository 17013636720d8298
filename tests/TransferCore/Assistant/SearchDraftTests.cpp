/*
 * Checks how a search draft turns loosely written input (optional day texts, a day count, sizes
 * with a unit, masks and a text to look for) into the strict bounds of a SearchQuery. parsedDate
 * is tested alone first; the other date, size and text rules are then read off the query that
 * makeQuery returns from a base query, a "now" and a calendar. Input that cannot be used is
 * expected to leave its bound or text empty, not to raise an error. Local times are written as UTC
 * instants, so each expectation spells out the Warsaw offset for its day.
 */
#include "TransferCore/Assistant/SearchDraft.h"

#include <gtest/gtest.h>
#include <unicode/gregocal.h>
#include <unicode/timezone.h>

#include <chrono>
#include <limits>
#include <memory>
#include <optional>
#include <string>

namespace corvane {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

// The calendar is pinned to Warsaw, whose clocks go forward on 2026-03-29 and back on 2026-10-25, so that a
// day there may last 23 or 25 hours.
std::unique_ptr<icu::Calendar> warsaw()
{
    // ICU functions return early when handed a status that already holds a failure, so it has to
    // start as U_ZERO_ERROR.
    UErrorCode status = U_ZERO_ERROR;
    // The calendar adopts the zone that createTimeZone returns and deletes it itself, so the raw
    // pointer needs no owner here.
    auto calendar =
        std::make_unique<icu::GregorianCalendar>(icu::TimeZone::createTimeZone("Europe/Warsaw"), status);
    EXPECT_TRUE(U_SUCCESS(status));
    return calendar;
}

// Builds an instant from a UTC day and a time within it. Local midnight falls on the previous UTC
// day: midnight of 28 March in Warsaw (CET, UTC+1) is utc(2026y / 3 / 27, 23h).
Date utc(year_month_day day, seconds timeOfDay = 0s)
{
    return Date(sys_days(day).time_since_epoch() + timeOfDay);
}

struct DayCase {
    std::string name;
    // Empty stands for a date that was not given at all, which differs from a text that cannot be
    // read.
    std::optional<std::string> text;
    std::optional<Date> expected;
};

class ParsedDateTest : public testing::TestWithParam<DayCase> {};

// Two empty optionals compare equal, so one assertion serves both the accepted and the rejected
// rows. Each row gets a fresh calendar, so no fields set for one row can reach the next.
TEST_P(ParsedDateTest, ReadsOnlyRealDaysAsTheirLocalMidnight)
{
    EXPECT_EQ(SearchDraft::parsedDate(GetParam().text, *warsaw()), GetParam().expected);
}

// The first two rows lie on either side of the spring change: midnight is 23:00 UTC under CET and
// 22:00 UTC under CEST. The impossible days matter because an ICU calendar is lenient by default
// and would roll 2026-02-30 over to 2 March instead of refusing it. "2026-03-029" would still read
// as day 29 if only the numbers were checked, so its length has to count as well.
INSTANTIATE_TEST_SUITE_P(Days, ParsedDateTest,
                         testing::Values(DayCase{"winterDay", "2026-03-28", utc(2026y / 3 / 27, 23h)},
                                         DayCase{"summerDay", "2026-03-30", utc(2026y / 3 / 29, 22h)},
                                         DayCase{"shortDigitsAndSpaces", " 2026-3-5 ",
                                                 utc(2026y / 3 / 4, 23h)},
                                         DayCase{"leapDay", "2024-02-29", utc(2024y / 2 / 28, 23h)},
                                         DayCase{"thirtiethOfFebruary", "2026-02-30", std::nullopt},
                                         DayCase{"februaryOfACommonYear", "2025-02-29", std::nullopt},
                                         DayCase{"thirteenthMonth", "2026-13-01", std::nullopt},
                                         DayCase{"dayZero", "2026-03-00", std::nullopt},
                                         DayCase{"year1969", "1969-12-31", std::nullopt},
                                         DayCase{"year2201", "2201-01-01", std::nullopt},
                                         DayCase{"twoDigitYear", "26-03-29", std::nullopt},
                                         DayCase{"elevenCharacters", "2026-03-029", std::nullopt},
                                         DayCase{"notANumber", "2026-03-2x", std::nullopt},
                                         DayCase{"slashes", "2026/03/29", std::nullopt},
                                         DayCase{"absent", std::nullopt, std::nullopt}),
                         [](const auto &info) { return info.param.name; });

// Using the same day for both bounds makes the query span exactly one local day, which shows its
// length. Adding a fixed 24 hours to midnight would fail twice: in spring it would end at 00:59:59
// on 30 March, in autumn at 22:59:59 on 25 October.
TEST(SearchDraftDatesTest, DaysEndAtTheirLastLocalSecondAcrossClockChanges)
{
    const auto calendar = warsaw();
    const SearchQuery spring =
        SearchDraft{.modifiedAfter = "2026-03-29", .modifiedBefore = "2026-03-29"}.makeQuery({}, Date{},
                                                                                             *calendar);
    // The 23-hour day: from midnight CET to 23:59:59 CEST.
    EXPECT_EQ(spring.modifiedAfter, utc(2026y / 3 / 28, 23h));
    EXPECT_EQ(spring.modifiedBefore, utc(2026y / 3 / 29, 21h + 59min + 59s));

    const SearchQuery autumn =
        SearchDraft{.modifiedAfter = "2026-10-25", .modifiedBefore = "2026-10-25"}.makeQuery({}, Date{},
                                                                                             *calendar);
    // The 25-hour day: from midnight CEST to 23:59:59 CET.
    EXPECT_EQ(autumn.modifiedAfter, utc(2026y / 10 / 24, 22h));
    EXPECT_EQ(autumn.modifiedBefore, utc(2026y / 10 / 25, 22h + 59min + 59s));

    // Bounds given the wrong way round are swapped as instants, after each day has become its own
    // start or end. The range therefore runs from the last second of 1 May (21:59:59 UTC) to
    // midnight of 10 May (22:00 UTC on 9 May), not from the start of the one day to the end of the
    // other.
    const SearchQuery reversed =
        SearchDraft{.modifiedAfter = "2026-05-10", .modifiedBefore = "2026-05-01"}.makeQuery({}, Date{},
                                                                                             *calendar);
    EXPECT_EQ(reversed.modifiedAfter, utc(2026y / 5 / 1, 21h + 59min + 59s));
    EXPECT_EQ(reversed.modifiedBefore, utc(2026y / 5 / 9, 22h));
}

// The quarter second in "now" must survive the step back, so the calendar arithmetic may not cut
// the time to whole seconds.
TEST(SearchDraftDatesTest, WithinDaysCountsCalendarDaysBackFromNow)
{
    const auto calendar = warsaw();
    // Thursday 2026-04-02 12:00:00.25 CEST; seven calendar days back is 2026-03-26 12:00:00.25 CET, an hour
    // more than seven times 24 hours.
    const Date now = utc(2026y / 4 / 2, 10h) + 250ms;
    const Date weekAgo = utc(2026y / 3 / 26, 11h) + 250ms;

    const SearchQuery alone = SearchDraft{.modifiedWithinDays = 7}.makeQuery({}, now, *calendar);
    EXPECT_EQ(alone.modifiedAfter, weekAgo);
    EXPECT_FALSE(alone.modifiedBefore);

    // With both a day count and a start day, the earlier start wins: 26 March comes before 30
    // March. The end day, 1 April, is dropped, so the range stays open up to now.
    const SearchQuery withRecentAfter =
        SearchDraft{.modifiedWithinDays = 7, .modifiedAfter = "2026-03-30", .modifiedBefore = "2026-04-01"}
            .makeQuery({}, now, *calendar);
    EXPECT_EQ(withRecentAfter.modifiedAfter, weekAgo);
    EXPECT_FALSE(withRecentAfter.modifiedBefore);

    // Here the start day is the earlier one, so midnight of 3 March replaces the start a week ago.
    const SearchQuery withOldAfter =
        SearchDraft{.modifiedWithinDays = 7, .modifiedAfter = "2026-03-03"}.makeQuery({}, now, *calendar);
    EXPECT_EQ(withOldAfter.modifiedAfter, utc(2026y / 3 / 2, 23h));

    // An end on 3 March lies before the start that seven days would give, 26 March. The count is
    // ignored, as the two together would match nothing.
    const SearchQuery withBeforeOnly =
        SearchDraft{.modifiedWithinDays = 7, .modifiedBefore = "2026-03-03"}.makeQuery({}, now, *calendar);
    EXPECT_FALSE(withBeforeOnly.modifiedAfter);

    // The count has to lie between 1 and 36'500; beyond that it sets no start at all instead of
    // being clamped to the nearest limit.
    for (const std::int64_t outOfRange : {std::int64_t{0}, std::int64_t{-3}, std::int64_t{36'501}})
        EXPECT_FALSE(
            SearchDraft{.modifiedWithinDays = outOfRange}.makeQuery({}, now, *calendar).modifiedAfter)
            << outOfRange;
    EXPECT_TRUE(SearchDraft{.modifiedWithinDays = 36'500}.makeQuery({}, now, *calendar).modifiedAfter);
}

struct SizeCase {
    std::string name;
    // Both limits are in the row's unit, while the expected values are in bytes; empty means no
    // limit on that side.
    std::optional<double> minimum;
    std::optional<double> maximum;
    SearchDraft::SizeUnit unit;
    std::optional<std::int64_t> expectedMinimum;
    std::optional<std::int64_t> expectedMaximum;
};

class SearchDraftSizeTest : public testing::TestWithParam<SizeCase> {};

// The draft holds no dates, so the empty "now" has no bearing on the result.
TEST_P(SearchDraftSizeTest, BecomesBoundedByteCounts)
{
    const SizeCase &row = GetParam();
    const SearchQuery query =
        SearchDraft{.minimumSize = row.minimum, .maximumSize = row.maximum, .sizeUnit = row.unit}.makeQuery(
            {}, Date{}, *warsaw());
    EXPECT_EQ(query.minimumSize, row.expectedMinimum);
    EXPECT_EQ(query.maximumSize, row.expectedMaximum);
}

using Unit = SearchDraft::SizeUnit;
// Every ordered comparison with NaN is false, so a check such as "less than zero" lets it through;
// it needs a test of its own.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Units are decimal: 10 megabytes are 10'000'000 bytes. Rounding 2.5 to 3 tells rounding away from
// zero apart from rounding to even, which would give 2. An unusable limit is dropped without
// touching the other one. 2 to the power 62 is exact as a double and still accepted, while
// 5'000'000'000 gigabytes are 5e18 bytes, above that cap although they would fit in 64 bits.
INSTANTIATE_TEST_SUITE_P(
    Sizes, SearchDraftSizeTest,
    testing::Values(SizeCase{"swappedMegabytes", 10, 2, Unit::megabytes, 2'000'000, 10'000'000},
                    SizeCase{"decimalKilobytes", 1.5, std::nullopt, Unit::kilobytes, 1'500, std::nullopt},
                    SizeCase{"halvesRoundAwayFromZero", 1.5, 2.5, Unit::bytes, 2, 3},
                    SizeCase{"negative", -1, 5, Unit::bytes, std::nullopt, 5},
                    SizeCase{"notANumber", nan, std::numeric_limits<double>::infinity(), Unit::bytes,
                             std::nullopt, std::nullopt},
                    SizeCase{"exactly2To62", std::nullopt, 4611686018427387904.0, Unit::bytes, std::nullopt,
                             4'611'686'018'427'387'904},
                    SizeCase{"beyond2To62", 5'000'000'000, std::nullopt, Unit::gigabytes, std::nullopt,
                             std::nullopt}),
    [](const auto &info) { return info.param.name; });

TEST(SearchDraftTest, CleansTextsAndKeepsOnlyTheBasesContentOptions)
{
    // Every text in the base differs from the draft's, so a value carried over by mistake would
    // show up in the query.
    SearchQuery base;
    base.nameMask = "*.old";
    base.containing = "old";
    base.contentOptions.isCaseSensitive = true;
    base.contentOptions.encoding = "ISO-8859-2";
    // "reports" goes because a wildcard pattern stands beside it, and the semicolon between the
    // exclude masks becomes a space.
    const SearchDraft draft{
        .nameMask = "reports *.pdf", .excludeMask = " draft*; *~ ", .containing = "  invoice  "};
    const SearchQuery query = draft.makeQuery(base, Date{}, *warsaw());
    EXPECT_EQ(query.nameMask, "*.pdf");
    EXPECT_EQ(query.excludeMask, "draft* *~");
    EXPECT_EQ(query.containing, "invoice");
    EXPECT_EQ(query.contentOptions, base.contentOptions);
    EXPECT_FALSE(query.modifiedAfter);

    // A text with a format character (here the right-to-left override) or with more than 200
    // characters is emptied as a whole. It neither loses just the bad part nor falls back to the
    // base's "old".
    EXPECT_EQ(SearchDraft{.containing = "a\u202Eb"}.makeQuery(base, Date{}, *warsaw()).containing, "");
    EXPECT_EQ(SearchDraft{.containing = std::string(201, 'x')}.makeQuery(base, Date{}, *warsaw()).containing,
              "");
}

// The search in the request ignores case, and a text that is found keeps the draft's own spelling.
// Only the text to look for is dropped: the mask stays, though "*.txt" does not occur in either
// request.
TEST(SearchDraftTest, DropsTextToLookForThatTheRequestDoesNotHold)
{
    const SearchDraft draft{.nameMask = "*.txt", .containing = "Invoice"};
    EXPECT_EQ(draft.droppingUnrequestedText("text files mentioning INVOICE"), draft);
    EXPECT_EQ(draft.droppingUnrequestedText("text files from last week"), (SearchDraft{.nameMask = "*.txt"}));
}

} // namespace
} // namespace corvane
