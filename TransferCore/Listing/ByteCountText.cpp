#include "TransferCore/Listing/ByteCountText.h"

#include <array>

namespace corvane {
namespace {

struct Unit {
    std::string_view name;
    unsigned __int128 size;
    int fractionDigits;
};

constexpr std::array<Unit, 6> units{{{"KB", 1'000ULL, 0},
                                     {"MB", 1'000'000ULL, 1},
                                     {"GB", 1'000'000'000ULL, 2},
                                     {"TB", 1'000'000'000'000ULL, 2},
                                     {"PB", 1'000'000'000'000'000ULL, 2},
                                     {"EB", 1'000'000'000'000'000'000ULL, 2}}};

std::uint64_t powerOfTen(int exponent)
{
    std::uint64_t result = 1;
    while (exponent-- > 0)
        result *= 10;
    return result;
}

// `bytes` in `unit`, scaled by 10^fractionDigits and rounded half away from zero: 1,550,000 bytes in MB
// gives 16 (1.6).
std::uint64_t scaledFigure(std::uint64_t bytes, const Unit &unit)
{
    const unsigned __int128 scaled = static_cast<unsigned __int128>(bytes) * powerOfTen(unit.fractionDigits);
    return static_cast<std::uint64_t>((scaled + unit.size / 2) / unit.size);
}

} // namespace

std::string byteCountText(std::int64_t bytes, std::string_view decimalMark)
{
    if (bytes == 0)
        return "Zero bytes";
    const std::string sign = bytes < 0 ? "-" : "";
    // The magnitude as unsigned, so that the most negative count has one too.
    const std::uint64_t magnitude =
        bytes < 0 ? ~static_cast<std::uint64_t>(bytes) + 1 : static_cast<std::uint64_t>(bytes);
    if (magnitude < 1000)
        return sign + std::to_string(magnitude) + (magnitude == 1 ? " byte" : " bytes");

    std::size_t chosen = 0;
    std::uint64_t figure = scaledFigure(magnitude, units[0]);
    // Up a unit while the rounded figure reaches 1,000 (999,999 bytes is "1 MB", not "1000 KB").
    while (chosen + 1 < units.size() && figure >= 1000 * powerOfTen(units[chosen].fractionDigits)) {
        ++chosen;
        figure = scaledFigure(magnitude, units[chosen]);
    }
    const std::uint64_t scale = powerOfTen(units[chosen].fractionDigits);
    std::string text = sign + std::to_string(figure / scale);
    std::string fraction = std::to_string(figure % scale + scale).substr(1); // zero-padded
    while (!fraction.empty() && fraction.back() == '0')
        fraction.pop_back();
    if (!fraction.empty())
        text.append(decimalMark).append(fraction);
    return text.append(" ").append(units[chosen].name);
}

} // namespace corvane
