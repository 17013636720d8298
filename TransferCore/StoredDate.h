#pragma once

// Dates and their stored forms. A date is a point in time to the microsecond: every date that enters a record
// is rounded to the microsecond once (toDate), so that a date read back from any stored form compares equal
// to the one written. Stored forms: seconds since 1970-01-01 00:00:00 UTC or since 2001-01-01 00:00:00 UTC as
// a floating-point number (JSON), and whole seconds since 1970 (database columns). Every conversion between
// a date and a stored form lives here.
//
// Round trip: storedSeconds writes the double nearest to the exact number of seconds; dateFromStoredSeconds
// reads it back to the nearest microsecond. That recovers the date exactly while the number of seconds stays
// below 2^33 in magnitude (about 272 years either side of the form's epoch).

#include <chrono>
#include <cstdint>
#include <optional>

namespace corvane {

using Date = std::chrono::sys_time<std::chrono::microseconds>;

enum class DateForm {
    secondsSince1970,
    secondsSince2001, // the JSON writer's default form
};

inline constexpr DateForm defaultJsonDateForm = DateForm::secondsSince2001;
inline constexpr std::int64_t secondsFrom1970To2001 = 978307200;

// `time` rounded to the nearest microsecond (ties to even).
Date toDate(std::chrono::system_clock::time_point time);

// The current time as a date.
Date currentDate();

// The stored number of seconds of `date` in `form`: the double nearest to the exact value.
double storedSeconds(Date date, DateForm form);

// The date that `seconds` in `form` stands for, to the nearest microsecond; none when `seconds` is not a
// finite number or lies beyond the range of a date.
std::optional<Date> dateFromStoredSeconds(double seconds, DateForm form);

// Whole seconds since 1970, the fraction dropped toward zero (the database's instant form).
std::int64_t wholeSecondsSince1970(Date date);

Date dateFromWholeSecondsSince1970(std::int64_t seconds);

} // namespace corvane
