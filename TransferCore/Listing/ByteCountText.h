#pragma once

// The one text for a byte count shown to the user: the file style with decimal units (1 KB = 1,000 bytes),
// every unit allowed, zero as a word, without the exact count beside it. "Zero bytes", "1 byte", "999 bytes",
// then the largest unit that keeps the figure under 1,000 after rounding: KB as a whole number, MB with one
// decimal, GB and above with two, half away from zero, trailing zeros dropped ("1 MB", "1.5 MB",
// "2.25 GB"). The decimal mark is the caller's (the user's locale). Pure; any thread.

#include <cstdint>
#include <string>
#include <string_view>

namespace corvane {

std::string byteCountText(std::int64_t bytes, std::string_view decimalMark = ".");

} // namespace corvane
