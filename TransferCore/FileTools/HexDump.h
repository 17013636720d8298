#pragma once

// Bytes as hex-dump lines: for each line the offset of its first byte, the bytes in hexadecimal and the bytes
// as printable text, as the viewer's hex mode shows its window. Pure; any thread.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace corvane::HexDump {

struct Line {
    std::int64_t offset = 0; // of the line's first byte in the file; unique within one dump
    // Each byte as two lower-case digits and a space, one more space after the middle byte of a full line,
    // padded with spaces to 3 × bytes per line + 1 characters, so every line has the same width.
    std::string hex;
    std::string text; // one character a byte: printable ASCII (0x20–0x7E) as it is, any other byte as "."
    friend bool operator==(const Line &, const Line &) = default;
};

// The lines of `bytes`, `bytesPerLine` bytes each (the last may be shorter), the first at `startOffset`.
// Empty for no bytes or fewer than one byte per line.
std::vector<Line> lines(std::span<const std::uint8_t> bytes, std::int64_t startOffset, int bytesPerLine);

} // namespace corvane::HexDump
