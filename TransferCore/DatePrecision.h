#pragma once

#include "TransferCore/EnumText.h"
#include "TransferCore/StoredDate.h"

#include <array>
#include <string_view>

namespace corvane {

// How finely a modification time was given. A local file's time is exact (to the microsecond); a server's
// look at one file (MDTM, an MLSD fact) gives whole seconds; a LIST line gives the minute for a recent file
// and the day alone for an older one, the rest cut off (`ls` never rounds). Coarser cases come later.
enum class DatePrecision { exact, second, minute, day };

template <> struct EnumNames<DatePrecision> {
    static constexpr std::string_view typeName = "DatePrecision";
    static constexpr std::array<std::string_view, 4> names{"exact", "second", "minute", "day"};
};

// Whether two times of one file agree as far as the coarser of their precisions tells: both cut down to it
// (in UTC), then compared. A time given to the minute agrees with every time within that minute and with no
// other. Pure.
bool datesAgree(Date first, DatePrecision firstPrecision, Date second, DatePrecision secondPrecision);

} // namespace corvane
