#pragma once

// The text step of the importers of server lists that is theirs alone: the strict integer reading of foreign
// files. The general text steps they use (trimming, lower-casing, lines, characters) are in UnicodeText.h.
// Safe to call from any thread.

#include <cstdint>
#include <optional>
#include <string_view>

namespace corvane::ImportText {

// `text` as a decimal integer: an optional "+" or "-" and at least one ASCII digit, nothing else, within
// the signed 64-bit range; otherwise none.
std::optional<std::int64_t> parseInteger(std::string_view text);

} // namespace corvane::ImportText
