#pragma once

// The dates of LIST lines as modification times. A LIST date is what the server's `ls` printed, in the
// server's clock (vsftpd and most servers print UTC; it is read as UTC, like MLSD's "modify" fact):
// - Unix, recent: "Dec 15 13:34", without a year. `ls` prints this form for a time within the last six
//   months, so the year is the one that puts the date at or before the moment of listing: this year, or the
//   year before when this year's date lies more than a day ahead (a day allows for a server clock or a
//   local-time listing a little ahead of ours).
// - Unix, older or ahead: "Dec 15  2025", the day only: midnight UTC of that day.
// - Unix, ISO: "2025-12-15 13:34".
// - DOS: "12-15-25 01:34PM" or "12-15-2025 13:34"; a two-digit year below 70 is 20xx, else 19xx.
// A date with values that cannot be (month 13, 30 February, hour 25) gives none: the line still gives its
// entry, without a time. The functions keep no state and may run on any thread.

#include "TransferCore/DatePrecision.h"
#include "TransferCore/StoredDate.h"

#include <optional>
#include <string_view>

namespace corvane {

// 1 to 12 for "Jan" to "Dec" (exact case); none for any other text.
std::optional<int> listMonthNumber(std::string_view name);

// "Mon", "dd" and "hh:mm[:ss]" or "yyyy" as `ls -l` prints them; `now` decides the year of the first form.
std::optional<Date> unixListDate(std::string_view month, std::string_view day, std::string_view timeOrYear,
                                 Date now);

// How finely the last date column of a line gives its time: the day alone for a year ("yyyy"), the second for
// "hh:mm:ss", else the minute ("hh:mm", with or without "AM"/"PM").
DatePrecision listTimePrecision(std::string_view timeOrYear);

// "YYYYMMDDHHMMSS" and anything after it (a fraction of a second, dropped), read in UTC: MLSD's "modify"
// fact and the answer to MDTM.
std::optional<Date> factTime(std::string_view value);

// "yyyy-mm-dd" and "hh:mm[:ss]".
std::optional<Date> isoListDate(std::string_view date, std::string_view time);

// "mm-dd-yy[yy]" and "hh:mm[:ss]" with or without "AM"/"PM" (any case) at its end.
std::optional<Date> dosListDate(std::string_view date, std::string_view time);

} // namespace corvane
