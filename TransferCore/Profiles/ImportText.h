#pragma once

// The text steps shared by profile validation and the importers of server lists: trimming in the two ways
// the profiles use, Unicode lower-casing, lines, characters (extended grapheme clusters) and the strict
// integer reading of foreign files. All work on UTF-8 and are safe to call from any thread; byte sequences
// that are not valid UTF-8 are never white space, and where a function must decode them it reads U+FFFD.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::ImportText {

enum class Trim {
    horizontalWhiteSpace,    // space separators (Zs) and tab; line breaks stay
    whiteSpaceAndLineBreaks, // all separators (Z*), U+0009 to U+000D and U+0085
};

// `text` without the leading and trailing characters of the given set; a view into `text`.
std::string_view trimmed(std::string_view text, Trim which);

// `text` lower-cased by the Unicode default (locale-independent) full mapping.
std::string lowercased(std::string_view text);

// `bytes` read as UTF-8, every ill-formed sequence replaced by U+FFFD.
std::string decodeLossy(std::string_view bytes);

// The non-empty lines of `text`, cut at LF, VT, FF, CR, CR LF, U+0085, U+2028 and U+2029; views into `text`.
std::vector<std::string_view> nonEmptyLines(std::string_view text);

// The extended grapheme clusters (user-perceived characters) of `text`, in order; views into `text`.
std::vector<std::string_view> characters(std::string_view text);

// `text` as a decimal integer: an optional "+" or "-" and at least one ASCII digit, nothing else, within
// the signed 64-bit range; otherwise none.
std::optional<std::int64_t> parseInteger(std::string_view text);

} // namespace corvane::ImportText
