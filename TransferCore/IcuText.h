#pragma once

// The conversions between the system's UTF-8 texts and ICU's UTF-16 strings, for the files that call ICU
// directly. Ill-formed UTF-8 reads as U+FFFD.

#include <unicode/unistr.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace corvane {

inline icu::UnicodeString fromUtf8(std::string_view text)
{
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

inline std::string toUtf8(const icu::UnicodeString &text)
{
    std::string result;
    text.toUTF8String(result);
    return result;
}

} // namespace corvane
