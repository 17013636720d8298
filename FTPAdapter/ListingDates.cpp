/*
 * Turns the date and time words of listing lines into UTC times. Each format's function cuts its
 * text into numbers, and two shared steps check the calendar day and the time of day; a part that
 * fails either check makes the whole result none. Only the Unix form without a year needs the
 * current time, which the caller passes in, so equal input gives equal output.
 */
#include "FTPAdapter/ListingDates.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>

namespace corvane {
namespace {

using namespace std::chrono;

// The value of `text` when it is one to `maxDigits` ASCII digits; none otherwise.
std::optional<int> number(std::string_view text, std::size_t maxDigits)
{
    if (text.empty() || text.size() > maxDigits)
        return std::nullopt;
    int value = 0;
    // from_chars stops quietly at the first character it cannot use, so "12a" is refused only
    // because the end is compared too.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// The time of day "h:mm" or "hh:mm:ss" (one or two digits each), within a day; none otherwise.
std::optional<seconds> timeOfDay(std::string_view text)
{
    std::array<int, 3> parts{0, 0, 0};
    std::size_t count = 0;
    for (;;) {
        const std::size_t colon = text.find(':');
        // Stops a fourth part, as in "1:2:3:4", before it is written past the array.
        if (count == parts.size())
            return std::nullopt;
        const auto value = number(text.substr(0, colon), 2);
        if (!value)
            return std::nullopt;
        parts[count++] = *value;
        if (colon == std::string_view::npos)
            break;
        text.remove_prefix(colon + 1);
    }
    // The count keeps out a lone number such as "13", which has no minutes; missing seconds stay
    // 0.
    if (count < 2 || parts[0] > 23 || parts[1] > 59 || parts[2] > 59)
        return std::nullopt;
    return hours{parts[0]} + minutes{parts[1]} + seconds{parts[2]};
}

std::optional<sys_days> calendarDay(int y, int m, int d)
{
    const year_month_day day{year{y}, month{static_cast<unsigned>(m)},
                             std::chrono::day{static_cast<unsigned>(d)}};
    // Has to come before the conversion, which would turn 30 February into a day in early March
    // instead of failing.
    if (!day.ok())
        return std::nullopt;
    return sys_days{day};
}

std::optional<Date> dateAt(std::optional<sys_days> day, std::optional<seconds> time)
{
    if (!day || !time)
        return std::nullopt;
    return Date{*day + *time};
}

// "hh:mm" with "AM" or "PM" (any case) at its end, as a 24-hour "hh:mm"; the text unchanged without them.
std::optional<seconds> clockTime(std::string_view text)
{
    if (text.size() < 2)
        return std::nullopt;
    const char marker = static_cast<char>(std::toupper(static_cast<unsigned char>(text[text.size() - 2])));
    const char m = static_cast<char>(std::toupper(static_cast<unsigned char>(text.back())));
    if ((marker != 'A' && marker != 'P') || m != 'M')
        return timeOfDay(text);
    const auto time = timeOfDay(text.substr(0, text.size() - 2));
    // A 12-hour clock runs from 1:00 to 12:59, so "0:30AM" and "13:00PM" give none.
    if (!time || *time < hours{1} || *time >= hours{13})
        return std::nullopt;
    // The remainder moves the twelfth hour to the start of its half: "12:05AM" becomes 0:05,
    // "12:05PM" becomes 0:05 plus 12 hours, and "01:34PM" becomes 13:34.
    const seconds withinHalf = *time % hours{12};
    return marker == 'P' ? withinHalf + hours{12} : withinHalf;
}

} // namespace

std::optional<int> listMonthNumber(std::string_view name)
{
    static constexpr std::array<std::string_view, 12> months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const auto found = std::find(months.begin(), months.end(), name);
    if (found == months.end())
        return std::nullopt;
    return static_cast<int>(found - months.begin()) + 1;
}

std::optional<Date> unixListDate(std::string_view month, std::string_view day, std::string_view timeOrYear,
                                 Date now)
{
    const auto m = listMonthNumber(month);
    const auto d = number(day, 2);
    if (!m || !d)
        return std::nullopt;
    if (timeOrYear.find(':') == std::string_view::npos) {
        const auto y = number(timeOrYear, 4);
        return y ? dateAt(calendarDay(*y, *m, *d), seconds{0}) : std::nullopt;
    }
    const int thisYear = static_cast<int>(year_month_day{floor<days>(now)}.year());
    const auto time = timeOfDay(timeOrYear);
    const auto thisYears = dateAt(calendarDay(thisYear, *m, *d), time);
    // With now at 10 January 2026 12:00, "Jan 11 09:00" is less than a day ahead and stays in
    // 2026, while "Dec 15 13:34" is far ahead and falls to 2025. A time that cannot be read gives
    // none for both years.
    if (thisYears && *thisYears <= now + days{1})
        return thisYears;
    // Ahead of now, or 29 February in a year without one: the year before.
    return dateAt(calendarDay(thisYear - 1, *m, *d), time);
}

DatePrecision listTimePrecision(std::string_view timeOrYear)
{
    switch (std::ranges::count(timeOrYear, ':')) {
    case 0:
        return DatePrecision::day;
    case 1:
        return DatePrecision::minute;
    default:
        return DatePrecision::second;
    }
}

std::optional<Date> factTime(std::string_view value)
{
    if (value.size() < 14 ||
        !std::all_of(value.begin(), value.begin() + 14, [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const auto part = [&](std::size_t at, std::size_t length) {
        // The digit check above lets the result be used without a test; a caller of this helper
        // must stay within the first 14 characters.
        return *number(value.substr(at, length), length);
    };
    const int hour = part(8, 2), minute = part(10, 2), second = part(12, 2);
    if (hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    return dateAt(calendarDay(part(0, 4), part(4, 2), part(6, 2)),
                  hours{hour} + minutes{minute} + seconds{second});
}

std::optional<Date> isoListDate(std::string_view date, std::string_view time)
{
    if (date.size() != 10 || date[4] != '-' || date[7] != '-')
        return std::nullopt;
    const auto y = number(date.substr(0, 4), 4), m = number(date.substr(5, 2), 2),
               d = number(date.substr(8, 2), 2);
    if (!y || !m || !d)
        return std::nullopt;
    return dateAt(calendarDay(*y, *m, *d), timeOfDay(time));
}

std::optional<Date> dosListDate(std::string_view date, std::string_view time)
{
    // Without any dash, first + 1 wraps to 0 and the second search fails as well, so one test
    // below covers both.
    const std::size_t first = date.find('-'), second = date.find('-', first + 1);
    if (first == std::string_view::npos || second == std::string_view::npos)
        return std::nullopt;
    const auto m = number(date.substr(0, first), 2),
               d = number(date.substr(first + 1, second - first - 1), 2);
    const std::string_view yearText = date.substr(second + 1);
    auto y = number(yearText, 4);
    if (!m || !d || !y)
        return std::nullopt;
    // The length of the text decides, not its value: "25" becomes 2025 and "70" becomes 1970, but
    // "0025" stays the year 25.
    if (yearText.size() == 2)
        *y += *y < 70 ? 2000 : 1900;
    return dateAt(calendarDay(*y, *m, *d), clockTime(time));
}

} // namespace corvane
