/*
 * Cuts the bytes into one slice per line and fills the hexadecimal and text columns of each slice
 * in a single pass.
 */
#include "TransferCore/FileTools/HexDump.h"

#include <algorithm>
#include <cstddef>

namespace corvane::HexDump {

std::vector<Line> lines(std::span<const std::uint8_t> bytes, std::int64_t startOffset, int bytesPerLine)
{
    std::vector<Line> result;
    // Zero would divide by zero in the reserve below, and a negative count would become a huge
    // unsigned size.
    if (bytesPerLine < 1 || bytes.empty())
        return result;
    static constexpr char digits[] = "0123456789abcdef";
    const auto perLine = static_cast<std::size_t>(bytesPerLine);
    const std::size_t width = 3 * perLine + 1;
    // For one byte per line this is 0, which i + 1 never equals, so the final padding supplies the
    // extra space.
    const std::size_t middle = perLine / 2; // the extra space follows this byte, counted from 1
    result.reserve((bytes.size() + perLine - 1) / perLine);
    for (std::size_t start = 0; start < bytes.size(); start += perLine) {
        const auto slice = bytes.subspan(start, std::min(perLine, bytes.size() - start));
        Line line;
        line.offset = startOffset + static_cast<std::int64_t>(start);
        line.hex.reserve(width);
        line.text.reserve(slice.size());
        for (std::size_t i = 0; i < slice.size(); ++i) {
            const std::uint8_t byte = slice[i];
            line.hex += digits[byte >> 4];
            line.hex += digits[byte & 0x0f];
            line.hex += ' ';
            if (i + 1 == middle)
                line.hex += ' ';
            line.text += byte >= 0x20 && byte <= 0x7e ? static_cast<char>(byte) : '.';
        }
        // At 16 bytes per line, a last line of 3 bytes has 9 characters here and grows to 49.
        line.hex.resize(width, ' ');
        result.push_back(std::move(line));
    }
    return result;
}

} // namespace corvane::HexDump
