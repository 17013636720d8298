#include "TransferCore/Profiles/ImportText.h"

#include <unicode/locid.h>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <charconv>
#include <memory>

namespace corvane::ImportText {
namespace {

const std::uint8_t *bytesOf(std::string_view text)
{
    return reinterpret_cast<const std::uint8_t *>(text.data());
}

bool isLineBreak(UChar32 scalar)
{
    return (scalar >= 0x0A && scalar <= 0x0D) || scalar == 0x85 || scalar == 0x2028 || scalar == 0x2029;
}

bool isMember(UChar32 scalar, Trim which)
{
    if (scalar < 0)
        return false;
    const auto type = u_charType(scalar);
    if (scalar == 0x09 || type == U_SPACE_SEPARATOR)
        return true;
    if (which == Trim::horizontalWhiteSpace)
        return false;
    return isLineBreak(scalar) || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

icu::UnicodeString fromUtf8(std::string_view text)
{
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

struct BreakIteratorCloser {
    void operator()(UBreakIterator *iterator) const { ubrk_close(iterator); }
};
struct TextCloser {
    void operator()(UText *text) const { utext_close(text); }
};

} // namespace

std::string_view trimmed(std::string_view text, Trim which)
{
    const auto length = static_cast<int32_t>(text.size());
    int32_t start = 0;
    while (start < length) {
        int32_t next = start;
        UChar32 scalar;
        U8_NEXT(bytesOf(text), next, length, scalar);
        if (!isMember(scalar, which))
            break;
        start = next;
    }
    int32_t end = length;
    while (end > start) {
        int32_t previous = end;
        UChar32 scalar;
        U8_PREV(bytesOf(text), start, previous, scalar);
        if (!isMember(scalar, which))
            break;
        end = previous;
    }
    return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

std::string lowercased(std::string_view text)
{
    std::string result;
    fromUtf8(text).toLower(icu::Locale::getRoot()).toUTF8String(result);
    return result;
}

std::string decodeLossy(std::string_view bytes)
{
    std::string result;
    fromUtf8(bytes).toUTF8String(result);
    return result;
}

std::vector<std::string_view> nonEmptyLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    const auto length = static_cast<int32_t>(text.size());
    int32_t lineStart = 0;
    int32_t index = 0;
    while (index < length) {
        const int32_t scalarStart = index;
        UChar32 scalar;
        U8_NEXT(bytesOf(text), index, length, scalar);
        if (!isLineBreak(scalar))
            continue;
        if (scalarStart > lineStart)
            lines.push_back(text.substr(lineStart, scalarStart - lineStart));
        lineStart = index;
    }
    if (length > lineStart)
        lines.push_back(text.substr(lineStart));
    return lines;
}

std::vector<std::string_view> characters(std::string_view text)
{
    std::vector<std::string_view> result;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UText, TextCloser> utext(
        utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status));
    std::unique_ptr<UBreakIterator, BreakIteratorCloser> iterator(
        ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status));
    if (U_FAILURE(status))
        return result;
    ubrk_setUText(iterator.get(), utext.get(), &status);
    if (U_FAILURE(status))
        return result;
    int32_t start = ubrk_first(iterator.get());
    for (int32_t end = ubrk_next(iterator.get()); end != UBRK_DONE; end = ubrk_next(iterator.get())) {
        result.push_back(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
        start = end;
    }
    return result;
}

std::optional<std::int64_t> parseInteger(std::string_view text)
{
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return std::nullopt;
    // Read the magnitude as unsigned so that the most negative value parses too.
    std::uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    constexpr auto largest = static_cast<std::uint64_t>(INT64_MAX);
    if (negative) {
        if (magnitude > largest + 1)
            return std::nullopt;
        return magnitude == largest + 1 ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
    }
    if (magnitude > largest)
        return std::nullopt;
    return static_cast<std::int64_t>(magnitude);
}

} // namespace corvane::ImportText
