#pragma once

#include <cstdint>

namespace corvane {

// The mode a copy made under a new name ends with, given the mode `created` the destination gave the new
// file and the source's `source`: the read and write bits narrowed to the source's, so that nothing ends up
// more readable than where it came from, with the source's execute bits for each class that may still read
// it (a new file is never created executable, so a script would otherwise arrive as a plain file).
constexpr std::uint16_t copiedFileMode(std::uint16_t created, std::uint16_t source)
{
    const unsigned narrowed = created & source & 0666u;
    const unsigned executable = source & 0111u & (narrowed >> 2);
    return static_cast<std::uint16_t>(narrowed | executable);
}

} // namespace corvane
