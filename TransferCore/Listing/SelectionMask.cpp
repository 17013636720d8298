#include "TransferCore/Listing/SelectionMask.h"

#include "TransferCore/UnicodeText.h"

#include <unicode/utf8.h>

#include <algorithm>

namespace corvane::SelectionMask {
namespace {

bool isSeparator(char character)
{
    return character == ' ' || character == '\t' || character == ';';
}

bool isAscii(std::string_view text)
{
    return std::ranges::all_of(text, [](char byte) { return static_cast<unsigned char>(byte) < 0x80; });
}

// ASCII text seen as its folded code points without copying: its full case folding is A-Z to a-z, and it is
// already composed. Most names are ASCII.
struct FoldedAscii {
    std::string_view text;
    std::size_t size() const { return text.size(); }
    char32_t operator[](std::size_t index) const
    {
        const char byte = text[index];
        return static_cast<char32_t>(byte >= 'A' && byte <= 'Z' ? byte - 'A' + 'a' : byte);
    }
};

// The code points of `text` composed and case-folded, into `result` (reused from name to name).
void fold(std::string_view text, std::u32string &result)
{
    result.clear();
    if (isAscii(text)) {
        const FoldedAscii ascii{text};
        for (std::size_t index = 0; index < ascii.size(); ++index)
            result.push_back(ascii[index]);
        return;
    }
    const std::string key = foldedNameKey(text);
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(key.data());
    const auto length = static_cast<int32_t>(key.size());
    for (int32_t index = 0; index < length;) {
        UChar32 scalar;
        U8_NEXT_OR_FFFD(bytes, index, length, scalar);
        result.push_back(static_cast<char32_t>(scalar));
    }
}

// Whether the whole of `name` matches `pattern`. On a mismatch the scan falls back to the last "*" seen and
// lets it take one more character; earlier stars never need revisiting, since the last one can absorb
// whatever they would have.
template <typename FoldedName> bool globMatches(std::u32string_view pattern, const FoldedName &name)
{
    constexpr auto none = std::u32string_view::npos;
    std::size_t p = 0;
    std::size_t n = 0;
    std::size_t starAt = none;
    std::size_t starTook = 0; // where in the name the last star's run ends
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == U'*') {
            starAt = p++;
            starTook = n;
        } else if (p < pattern.size() && (pattern[p] == U'?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (starAt != none) {
            p = starAt + 1;
            n = ++starTook;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == U'*')
        ++p;
    return p == pattern.size();
}

template <typename FoldedName>
bool anyMatches(const std::vector<std::u32string> &globs, const FoldedName &name)
{
    return std::ranges::any_of(globs, [&](const std::u32string &glob) { return globMatches(glob, name); });
}

} // namespace

std::vector<std::string> patterns(std::string_view mask)
{
    std::vector<std::string> result;
    std::size_t start = 0;
    for (std::size_t index = 0; index <= mask.size(); ++index) {
        if (index < mask.size() && !isSeparator(mask[index]))
            continue;
        if (index > start)
            result.emplace_back(mask.substr(start, index - start));
        start = index + 1;
    }
    return result;
}

Matcher::Matcher(std::string_view mask)
{
    for (const std::string &pattern : patterns(mask)) {
        if (pattern == "*.*") {
            matchesEverything_ = true;
            continue;
        }
        const bool wildcard = pattern.find_first_of("*?") != std::string::npos;
        fold(wildcard ? pattern : "*" + pattern + "*", globs_.emplace_back());
    }
}

bool Matcher::matches(std::string_view name)
{
    if (matchesEverything_)
        return true;
    if (globs_.empty())
        return false;
    if (isAscii(name))
        return anyMatches(globs_, FoldedAscii{name});
    fold(name, foldedName_);
    return anyMatches(globs_, std::u32string_view(foldedName_));
}

bool matches(std::string_view name, std::string_view mask)
{
    return Matcher(mask).matches(name);
}

NameSet matchingNames(std::string_view mask, std::span<const std::string> names)
{
    Matcher matcher(mask);
    std::vector<std::string> matching;
    for (const std::string &name : names) {
        if (matcher.matches(name))
            matching.push_back(name);
    }
    return NameSet(matching);
}

} // namespace corvane::SelectionMask
