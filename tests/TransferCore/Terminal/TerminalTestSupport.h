#pragma once

// Helpers shared by the terminal tests: feeding text to a filter whole, one byte at a time, or cut in two.

#include "TransferCore/Terminal/TerminalStreamFilter.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace corvane::test {

inline std::span<const std::uint8_t> bytesOf(std::string_view text)
{
    return {reinterpret_cast<const std::uint8_t *>(text.data()), text.size()};
}

inline std::string textOf(const Bytes &bytes)
{
    return {bytes.begin(), bytes.end()};
}

// What the filter gives for `input` fed in one chunk.
inline std::string filteredWhole(std::string_view input, TerminalStreamFilter &filter)
{
    return textOf(filter.filter(bytesOf(input)));
}

inline std::string filteredWhole(std::string_view input)
{
    TerminalStreamFilter filter;
    return filteredWhole(input, filter);
}

// What the filter gives for `input` fed one byte per chunk.
inline std::string filteredByteByByte(std::string_view input, TerminalStreamFilter &filter)
{
    std::string output;
    for (std::size_t at = 0; at < input.size(); ++at)
        output += textOf(filter.filter(bytesOf(input.substr(at, 1))));
    return output;
}

inline std::string filteredByteByByte(std::string_view input)
{
    TerminalStreamFilter filter;
    return filteredByteByByte(input, filter);
}

} // namespace corvane::test
