/*
 * Converts entry dates between seconds since 1970 and the two forms a ZIP header can hold. The DOS
 * form goes through localtime_r and mktime, so its result depends on the machine's time zone,
 * while the extended timestamp is plain byte work. When reading a directory, readEntries asks for
 * the extended timestamp first and falls back to the DOS fields.
 */
#include "TransferCore/Archives/ZipDates.h"

#include "TransferCore/Archives/ZipFileAccess.h"

#include <algorithm>
#include <ctime>
#include <limits>

namespace corvane::ZipDates {
namespace {

constexpr std::uint16_t extendedTimestampTag = 0x5455;
constexpr std::uint8_t modificationTimeFlag = 0x01;

} // namespace

DosDateTime dosDateTime(std::int64_t seconds)
{
    const auto time = static_cast<std::time_t>(seconds);
    std::tm local{};
    if (::localtime_r(&time, &local) == nullptr || local.tm_year < 80)
        return {};
    if (local.tm_year > 207)
        return {.time = (23 << 11) | (59 << 5) | 29, .date = (127 << 9) | (12 << 5) | 31};
    // 14:30:10 on 5 March 2024 packs to time 0x73C5 (14, 30, 5) and date 0x5865 (44, 3, 5); an odd
    // second is rounded down.
    return {.time =
                static_cast<std::uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2)),
            .date = static_cast<std::uint16_t>(((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) |
                                               local.tm_mday)};
}

std::optional<std::int64_t> fromDosDateTime(DosDateTime fields)
{
    std::tm local{};
    local.tm_year = (fields.date >> 9) + 80;
    local.tm_mon = ((fields.date >> 5) & 0x0F) - 1;
    local.tm_mday = fields.date & 0x1F;
    local.tm_hour = fields.time >> 11;
    local.tm_min = (fields.time >> 5) & 0x3F;
    local.tm_sec = (fields.time & 0x1F) * 2;
    local.tm_isdst = -1;
    // mktime would roll such fields over into a neighbouring unit, so month 0 or a stored 30
    // (second 60) is refused first.
    if (local.tm_mon < 0 || local.tm_mon > 11 || local.tm_mday < 1 || local.tm_hour > 23 ||
        local.tm_min > 59 || local.tm_sec > 59)
        return std::nullopt;
    const std::time_t seconds = ::mktime(&local);
    // The year is at least 1980 here, so -1 can only mean failure, not the second before 1970.
    if (seconds == static_cast<std::time_t>(-1))
        return std::nullopt;
    return seconds;
}

std::vector<std::uint8_t> extendedTimestampField(std::int64_t seconds)
{
    if (seconds < std::numeric_limits<std::int32_t>::min() ||
        seconds > std::numeric_limits<std::int32_t>::max())
        return {};
    const auto value = static_cast<std::uint32_t>(static_cast<std::int32_t>(seconds));
    // Little-endian throughout; the length 5 counts the flags byte and the four time bytes, not
    // the header.
    return {static_cast<std::uint8_t>(extendedTimestampTag & 0xFF),
            static_cast<std::uint8_t>(extendedTimestampTag >> 8),
            5,
            0,
            modificationTimeFlag,
            static_cast<std::uint8_t>(value),
            static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value >> 16),
            static_cast<std::uint8_t>(value >> 24)};
}

std::optional<std::int64_t> extendedTimestamp(std::span<const std::uint8_t> extraFields)
{
    for (std::size_t offset = 0; offset + 4 <= extraFields.size();) {
        const std::uint16_t tag = ZipFiles::readUInt16(extraFields, offset);
        const std::size_t length = ZipFiles::readUInt16(extraFields, offset + 2);
        // A length that runs past the block is cut to what is there; the offset then passes the
        // end and the loop stops.
        const std::span<const std::uint8_t> data =
            extraFields.subspan(offset + 4, std::min(length, extraFields.size() - offset - 4));
        // The signed cast keeps dates before 1970: 0xFFFFFFFF reads as -1.
        if (tag == extendedTimestampTag && data.size() >= 5 && (data[0] & modificationTimeFlag) != 0)
            return static_cast<std::int32_t>(ZipFiles::readUInt32(data, 1));
        offset += 4 + length;
    }
    return std::nullopt;
}

} // namespace corvane::ZipDates
