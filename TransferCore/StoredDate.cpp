#include "TransferCore/StoredDate.h"

#include <cmath>

namespace corvane {
namespace {

using std::chrono::microseconds;

constexpr std::int64_t microsPerSecond = 1'000'000;
// Beyond this many seconds from an epoch a microsecond count would overflow 64 bits.
constexpr double maxStoredSeconds = 9.0e12;

std::int64_t epochOffsetMicros(DateForm form)
{
    return form == DateForm::secondsSince2001 ? secondsFrom1970To2001 * microsPerSecond : 0;
}

} // namespace

Date toDate(std::chrono::system_clock::time_point time)
{
    return std::chrono::round<microseconds>(time);
}

Date currentDate()
{
    return toDate(std::chrono::system_clock::now());
}

double storedSeconds(Date date, DateForm form)
{
    const std::int64_t micros = date.time_since_epoch().count() - epochOffsetMicros(form);
    // Exact below 2^53 microseconds; the division then rounds once, to the nearest double.
    return static_cast<double>(micros) / static_cast<double>(microsPerSecond);
}

std::optional<Date> dateFromStoredSeconds(double seconds, DateForm form)
{
    if (!std::isfinite(seconds) || std::fabs(seconds) > maxStoredSeconds)
        return std::nullopt;
    // Whole seconds and fraction apart: both parts are exact, so the only rounding is of the fraction.
    const double whole = std::floor(seconds);
    const double fraction = seconds - whole;
    const std::int64_t micros = static_cast<std::int64_t>(whole) * microsPerSecond +
                                static_cast<std::int64_t>(std::llround(fraction * microsPerSecond));
    return Date(microseconds(micros + epochOffsetMicros(form)));
}

std::int64_t wholeSecondsSince1970(Date date)
{
    return std::chrono::duration_cast<std::chrono::seconds>(date.time_since_epoch()).count();
}

Date dateFromWholeSecondsSince1970(std::int64_t seconds)
{
    return Date(std::chrono::seconds(seconds));
}

} // namespace corvane
