/*
 * Reads a strict decimal integer by taking off one sign, parsing the digits as unsigned and then
 * checking the signed range.
 */
#include "TransferCore/Profiles/ImportText.h"

#include <charconv>

namespace corvane::ImportText {

std::optional<std::int64_t> parseInteger(std::string_view text)
{
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return std::nullopt;
    // Read the magnitude as unsigned so that the most negative value parses too.
    std::uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    // An early stop ("22x"), a second sign ("+-5") or a magnitude beyond 64 bits all end here.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    constexpr auto largest = static_cast<std::uint64_t>(INT64_MAX);
    if (negative) {
        if (magnitude > largest + 1)
            return std::nullopt;
        // Magnitude 9223372036854775808 has no positive int64_t counterpart, so it is mapped
        // directly instead of negated.
        return magnitude == largest + 1 ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
    }
    if (magnitude > largest)
        return std::nullopt;
    return static_cast<std::int64_t>(magnitude);
}

} // namespace corvane::ImportText
