/*
 * Formats a date as fixed-width UTC text by splitting it into a calendar day and the time within
 * that day.
 */
#include "TransferCore/IsoDateText.h"

#include <fmt/format.h>

namespace corvane {

std::string isoDateTimeText(Date date)
{
    using namespace std::chrono;
    // Floors, so half a second before 1970 gives 1969-12-31T23:59:59Z, never a negative time.
    const auto day = floor<days>(date);
    const year_month_day calendar(day);
    const hh_mm_ss time(floor<seconds>(date - day));
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", static_cast<int>(calendar.year()),
                       static_cast<unsigned>(calendar.month()), static_cast<unsigned>(calendar.day()),
                       time.hours().count(), time.minutes().count(), time.seconds().count());
}

} // namespace corvane
