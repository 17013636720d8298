#pragma once

#include <string>
#include <string_view>

namespace corvane {

// Linux keeps at most 15 bytes of a thread's name; objects keep their full label, the OS gets its prefix.
inline constexpr std::size_t maxOsThreadNameBytes = 15;

// The prefix of `label` that the OS keeps as a thread name, never cutting a UTF-8 sequence in half.
std::string osThreadName(std::string_view label);

// Names the calling thread after `label` (truncated as above). Safe to call from any thread.
void setCurrentThreadName(std::string_view label);

} // namespace corvane
