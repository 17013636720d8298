/*
 * Converts a key's written name to one character and back. Both directions work out the function
 * keys by arithmetic first, then search a name table, and last treat the key as a plain UTF-8
 * character. No state is kept between calls.
 */
#include "TransferCore/Commands/KeyEquivalent.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <utility>

namespace corvane {

namespace {

constexpr char32_t functionKeyBase = 0xF703; // F1 is base + 1

// Named keys and their characters, in the order the forward conversion consults them.
constexpr std::array<std::pair<std::string_view, char32_t>, 14> namedCharacters{{
    {"tab", 0x0009},
    {"return", 0x000D},
    {"space", 0x0020},
    {"delete", 0x0008},
    {"escape", 0x001B},
    {"home", 0xF729},
    {"end", 0xF72B},
    {"pageup", 0xF72C},
    {"pagedown", 0xF72D},
    {"left", 0xF702},
    {"right", 0xF703},
    {"up", 0xF700},
    {"down", 0xF701},
    {"insert", 0xF727},
}};

// The reverse table: how a character is named. Backspace comes as U+007F, forward Delete as U+F728.
constexpr std::array<std::pair<char32_t, std::string_view>, 15> characterNames{{
    {0x0009, "tab"},
    {0x000D, "return"},
    {0x0020, "space"},
    {0x001B, "escape"},
    {0xF729, "home"},
    {0xF72B, "end"},
    {0xF72C, "pageup"},
    {0xF72D, "pagedown"},
    {0xF702, "left"},
    {0xF703, "right"},
    {0xF700, "up"},
    {0xF728, "deleteforward"},
    {0x007F, "delete"},
    {0xF701, "down"},
    {0xF727, "insert"},
}};

std::string utf8(char32_t character)
{
    char bytes[U8_MAX_LENGTH];
    int32_t length = 0;
    UBool failed = false;
    U8_APPEND(bytes, length, U8_MAX_LENGTH, static_cast<UChar32>(character), failed);
    // U8_APPEND refuses a surrogate or a value above U+10FFFF; the key name is then empty.
    if (failed)
        return {};
    return std::string(bytes, static_cast<std::size_t>(length));
}

} // namespace

std::optional<KeyEquivalent> keyEquivalentForKeyName(std::string_view name)
{
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // A bare "f" is too short for this branch and is read as the letter below. The digits must use
    // up the rest of the name: "f5" gives 0xF703 + 5 = U+F708, while "f5x" and "f13" fall through
    // and end as no key.
    if (lower.size() >= 2 && lower[0] == 'f') {
        int number = 0;
        const auto [end, error] = std::from_chars(lower.data() + 1, lower.data() + lower.size(), number);
        if (error == std::errc() && end == lower.data() + lower.size() && number >= 1 && number <= 12)
            return functionKeyBase + static_cast<char32_t>(number);
    }
    for (const auto &[keyName, character] : namedCharacters) {
        if (lower == keyName)
            return character;
    }
    // A single character stands for itself, in the case it was written.
    if (name.empty())
        return std::nullopt;
    int32_t offset = 0;
    UChar32 character = 0;
    U8_NEXT(name.data(), offset, static_cast<int32_t>(name.size()), character);
    // Ill-formed UTF-8 gives a negative character. The offset must have reached the end, so the
    // two bytes of "é" pass, while "ab" stops at offset 1 of 2 and is refused.
    if (character >= 0 && static_cast<std::size_t>(offset) == name.size())
        return static_cast<char32_t>(character);
    return std::nullopt;
}

std::string keyNameForKeyEquivalent(KeyEquivalent character)
{
    // The range starts at base + 1 because U+F703 itself is the right arrow, which the table
    // names.
    if (character >= functionKeyBase + 1 && character <= functionKeyBase + 12)
        return "f" + std::to_string(character - functionKeyBase);
    // Control character 1 gives 0x61, "a", and 26 gives "z". Tab and Return are left to the table.
    if (character >= 1 && character <= 26 && character != 9 && character != 10 && character != 13)
        return std::string(1, static_cast<char>(0x60 + character));
    for (const auto &[named, keyName] : characterNames) {
        if (named == character)
            return std::string(keyName);
    }
    return utf8(static_cast<char32_t>(u_tolower(static_cast<UChar32>(character))));
}

} // namespace corvane
