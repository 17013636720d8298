/*
 * Turns a search draft into a query whose values are checked one by one: a value that cannot be
 * used is left out while the others stay. Sizes become whole byte counts, and days become instants
 * computed on private clones of the caller's calendar, whose time zone sets where a day starts.
 * makeQuery joins these steps and then reconciles the relative day window with the explicit dates.
 * droppingUnrequestedText is a separate step, which makeQuery does not run itself.
 */
#include "TransferCore/Assistant/SearchDraft.h"

#include "TransferCore/Assistant/TextChecks.h"
#include "TransferCore/UnicodeText.h"

#include <unicode/gregocal.h>
#include <unicode/timezone.h>

#include <cmath>
#include <utility>
#include <vector>

namespace corvane {
namespace {

using std::chrono::duration_cast;
using std::chrono::microseconds;
using std::chrono::milliseconds;

// Exact as a double and half the first value too large for std::int64_t, so the cast in byteCount
// stays in range.
constexpr double largestByteCount = 4611686018427387904.0; // 2^62

std::optional<std::int64_t> byteCount(std::optional<double> value, SearchDraft::SizeUnit unit)
{
    if (!value || !std::isfinite(*value) || *value < 0)
        return std::nullopt;
    // Rounding follows the multiplication, so fractions of a unit count: 1.5 megabytes give
    // 1,500,000 bytes. A huge finite value may become infinity here, which the next test refuses.
    const double bytes = std::round(*value * static_cast<double>(bytesPerUnit(unit)));
    if (!(bytes <= largestByteCount))
        return std::nullopt;
    return static_cast<std::int64_t>(bytes);
}

// The calendar's dates are whole milliseconds; the microseconds below them ride along unchanged.
UDate toUDate(Date date)
{
    // floor, not a truncating cast, so that instants before 1970 also round to the earlier
    // millisecond.
    return static_cast<double>(std::chrono::floor<milliseconds>(date).time_since_epoch().count());
}

Date fromUDate(UDate date)
{
    return Date(duration_cast<microseconds>(milliseconds(static_cast<std::int64_t>(date))));
}

// clone() returns a raw pointer that the caller owns; the unique_ptr takes it over.
std::unique_ptr<icu::Calendar> copyOf(const icu::Calendar &calendar)
{
    return std::unique_ptr<icu::Calendar>(calendar.clone());
}

// `date` moved to the start of its day in `calendar`, then by `days` days and `seconds` seconds.
std::optional<Date> startOfDay(Date date, const icu::Calendar &calendar, int days = 0, int seconds = 0)
{
    // Reads the day in the calendar's zone, clears every field and sets only year, month and day,
    // which leaves midnight. ICU calls do nothing once `status` holds a failure, so one check at
    // the end is enough.
    std::unique_ptr<icu::Calendar> working = copyOf(calendar);
    UErrorCode status = U_ZERO_ERROR;
    working->setTime(toUDate(date), status);
    const int32_t year = working->get(UCAL_EXTENDED_YEAR, status);
    const int32_t month = working->get(UCAL_MONTH, status);
    const int32_t day = working->get(UCAL_DATE, status);
    working->clear();
    working->set(UCAL_EXTENDED_YEAR, year);
    working->set(UCAL_MONTH, month);
    working->set(UCAL_DATE, day);
    // Adds a calendar day, not 24 hours, so a day shortened or lengthened by a clock change is
    // still crossed whole. With 1 and -1 the result is 23:59:59 of the same day.
    if (days != 0)
        working->add(UCAL_DATE, days, status);
    if (seconds != 0)
        working->add(UCAL_SECOND, seconds, status);
    const UDate result = working->getTime(status);
    if (U_FAILURE(status))
        return std::nullopt;
    return fromUDate(result);
}

// The same time of day `days` calendar days before `now`.
std::optional<Date> daysBefore(Date now, std::int64_t days, const icu::Calendar &calendar)
{
    std::unique_ptr<icu::Calendar> working = copyOf(calendar);
    UErrorCode status = U_ZERO_ERROR;
    working->setTime(toUDate(now), status);
    // The narrowing cast relies on makeQuery, which passes only 1 to 36,500 days.
    working->add(UCAL_DATE, -static_cast<int32_t>(days), status);
    const UDate result = working->getTime(status);
    if (U_FAILURE(status))
        return std::nullopt;
    // Gives back the microseconds that toUDate cut off.
    return fromUDate(result) + (now - std::chrono::floor<milliseconds>(now));
}

} // namespace

std::int64_t bytesPerUnit(SearchDraft::SizeUnit unit)
{
    // Bytes leaves the switch for the common return, which also covers a value outside the
    // enumerators.
    switch (unit) {
    case SearchDraft::SizeUnit::kilobytes:
        return 1'000;
    case SearchDraft::SizeUnit::megabytes:
        return 1'000'000;
    case SearchDraft::SizeUnit::gigabytes:
        return 1'000'000'000;
    case SearchDraft::SizeUnit::bytes:
        break;
    }
    return 1;
}

// The calendar takes ownership of the time zone, which is read once here. Returns null when ICU
// fails; makeQuery and parsedDate take a reference, so test the result before dereferencing it.
std::unique_ptr<icu::Calendar> makeUserCalendar()
{
    UErrorCode status = U_ZERO_ERROR;
    auto calendar = std::make_unique<icu::GregorianCalendar>(icu::TimeZone::createDefault(), status);
    if (U_FAILURE(status))
        return nullptr;
    return calendar;
}

SearchDraft SearchDraft::droppingUnrequestedText(std::string_view request) const
{
    SearchDraft kept = *this;
    if (containing && lowercased(request).find(lowercased(*containing)) == std::string::npos)
        kept.containing.reset();
    return kept;
}

SearchQuery SearchDraft::makeQuery(const SearchQuery &base, Date now, const icu::Calendar &calendar) const
{
    SearchQuery query;
    query.contentOptions = base.contentOptions;
    query.nameMask = cleanedMaskText(nameMask);
    query.excludeMask = cleanedMaskText(excludeMask);
    if (containing)
        query.containing = checkedField(*containing, 200).value_or("");

    query.minimumSize = byteCount(minimumSize, sizeUnit);
    query.maximumSize = byteCount(maximumSize, sizeUnit);
    // Both sizes are compared as bytes and only when both are usable: a minimum of 10 and a
    // maximum of 5 megabytes become 5,000,000 to 10,000,000.
    if (query.minimumSize && query.maximumSize && *query.minimumSize > *query.maximumSize)
        std::swap(query.minimumSize, query.maximumSize);

    std::optional<Date> after;
    if (const std::optional<Date> day = parsedDate(modifiedAfter, calendar))
        after = startOfDay(*day, calendar);
    std::optional<Date> before;
    // The end day is included: the bound is the next midnight less one second.
    if (const std::optional<Date> day = parsedDate(modifiedBefore, calendar))
        before = startOfDay(*day, calendar, 1, -1);

    if (modifiedWithinDays && *modifiedWithinDays >= 1 && *modifiedWithinDays <= 36'500) {
        // With no explicit date the window stands alone. Otherwise it replaces both dates only
        // when `after` is at most a day earlier than the window's start, or later. For now = 29
        // March 12:00 and 7 days, the window starts on 22 March 12:00: an `after` of 22 March
        // 00:00 gives way, one of 1 March stays and the window is ignored.
        if (const std::optional<Date> since = daysBefore(now, *modifiedWithinDays, calendar)) {
            if (!after && !before) {
                after = since;
            } else if (after && *after >= *since - std::chrono::seconds(86'400)) {
                after = since;
                before.reset();
            }
        }
    }
    if (after && before && *after > *before)
        std::swap(after, before);
    query.modifiedAfter = after;
    query.modifiedBefore = before;
    return query;
}

std::optional<Date> SearchDraft::parsedDate(const std::optional<std::string> &text,
                                            const icu::Calendar &calendar)
{
    if (!text)
        return std::nullopt;
    const std::optional<std::string> checked = checkedField(*text, 10);
    if (!checked)
        return std::nullopt;
    std::vector<std::int64_t> numbers;
    std::string_view rest = *checked;
    while (!rest.empty()) {
        const std::size_t dash = rest.find('-');
        const std::string_view piece = rest.substr(0, dash);
        if (const std::optional<std::int64_t> number = parseInteger(piece))
            numbers.push_back(*number);
        rest = dash == std::string_view::npos ? std::string_view() : rest.substr(dash + 1);
    }
    // The count is tested first, as the other tests index three numbers.
    if (numbers.size() != 3 || numbers[0] < 1970 || numbers[0] > 2200 || numbers[1] < 1 || numbers[1] > 12 ||
        numbers[2] < 1 || numbers[2] > 31)
        return std::nullopt;
    // Set leniently and read back: a day that does not exist rolls over into another one and is refused,
    // while a day whose midnight a clock change skips starts at its first hour, as its day starts there.
    std::unique_ptr<icu::Calendar> working = copyOf(calendar);
    // Set explicitly, because the clone inherits the caller's setting and a strict calendar would
    // fail on a skipped midnight.
    working->setLenient(true);
    working->clear();
    working->set(UCAL_EXTENDED_YEAR, static_cast<int32_t>(numbers[0]));
    // ICU counts months from 0, so March is 2.
    working->set(UCAL_MONTH, static_cast<int32_t>(numbers[1] - 1));
    working->set(UCAL_DATE, static_cast<int32_t>(numbers[2]));
    UErrorCode status = U_ZERO_ERROR;
    const UDate midnight = working->getTime(status);
    // 2026-02-30 rolls over to 2 March: the month reads back as 2 instead of 1, and the day is
    // refused.
    const bool sameDay = working->get(UCAL_EXTENDED_YEAR, status) == numbers[0] &&
                         working->get(UCAL_MONTH, status) == numbers[1] - 1 &&
                         working->get(UCAL_DATE, status) == numbers[2];
    if (U_FAILURE(status) || !sameDay)
        return std::nullopt;
    return fromUDate(midnight);
}

} // namespace corvane
