#pragma once

// Entry dates in a ZIP archive, as ZIP tools write and read them: the DOS date and time of every header
// (local time, two-second steps, 1980 to 2107) and the extended timestamp extra field (0x5455, "UT"), whose
// modification time counts seconds since 1970 UTC in a signed 32-bit number (1901 to 2038). A reader takes
// the extended timestamp when there is one, since it is exact and carries no time zone, and the DOS fields
// otherwise.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace corvane::ZipDates {

struct DosDateTime {
    std::uint16_t time = 0;
    std::uint16_t date = 0x0021; // 1 January 1980
};

// `seconds` since 1970 UTC in local time, held to the range the fields can carry.
DosDateTime dosDateTime(std::int64_t seconds);

// The seconds since 1970 UTC that the fields name in local time; none when they name no real date.
std::optional<std::int64_t> fromDosDateTime(DosDateTime fields);

// The whole extra field (header, flags, modification time) that carries `seconds`; empty when `seconds` is
// outside its range.
std::vector<std::uint8_t> extendedTimestampField(std::int64_t seconds);

// The modification time of the extended timestamp field among `extraFields` (one header's extra block);
// none when there is no such field or it carries no modification time.
std::optional<std::int64_t> extendedTimestamp(std::span<const std::uint8_t> extraFields);

} // namespace corvane::ZipDates
