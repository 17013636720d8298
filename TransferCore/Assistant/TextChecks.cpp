/*
 * Trims, bounds and filters short texts, returning new strings and not views of the input.
 * cleanedMaskText sends its text through checkedField before splitting it, so patterns come only
 * from a text that passed whole.
 */
#include "TransferCore/Assistant/TextChecks.h"

#include "TransferCore/Listing/SelectionMask.h"
#include "TransferCore/UnicodeText.h"

#include <unicode/utf8.h>

#include <algorithm>

namespace corvane {

bool hasControlCharacter(std::string_view text)
{
    return firstControlCharacter(text).has_value();
}

std::string cleanedMaskText(const std::optional<std::string> &text)
{
    if (!text)
        return {};
    const std::optional<std::string> checked = checkedField(*text, 200);
    if (!checked)
        return {};
    const std::vector<std::string> patterns = SelectionMask::patterns(*checked);
    const auto isWildcard = [](const std::string &pattern) {
        return pattern.find_first_of("*?") != std::string::npos;
    };
    // Decided over the whole list before joining: "photos *.jpg *.png" becomes "*.jpg *.png",
    // while "readme notes" has no wildcard and keeps both words.
    const bool anyWildcard = std::ranges::any_of(patterns, isWildcard);
    std::string joined;
    for (const std::string &pattern : patterns) {
        if (anyWildcard && !isWildcard(pattern))
            continue;
        if (!joined.empty())
            joined += ' ';
        joined += pattern;
    }
    return joined;
}

std::optional<std::string> checkedField(std::string_view text, std::size_t maximumCharacters)
{
    // Trimming first lets a trailing line feed pass; inside the text it would count as a control
    // character and refuse the field.
    const std::string_view trimmedText = trimmed(text, Trim::whiteSpaceAndLineBreaks);
    if (trimmedText.empty() || hasControlCharacter(trimmedText) ||
        characterCount(trimmedText) > maximumCharacters)
        return std::nullopt;
    return std::string(trimmedText);
}

std::string removingScalars(std::string_view text, const std::function<bool(char32_t)> &drop)
{
    std::string kept;
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t index = 0; index < length;) {
        UChar32 scalar;
        // The macro advances `index` itself, which is why the loop has no step. An ill-formed
        // sequence reaches `drop` as U+FFFD and, if kept, is written out as that character.
        U8_NEXT_OR_FFFD(bytes, index, length, scalar);
        if (!drop(static_cast<char32_t>(scalar)))
            appendUtf8(kept, static_cast<char32_t>(scalar));
    }
    return kept;
}

} // namespace corvane
