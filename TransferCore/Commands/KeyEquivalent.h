#pragma once

// A menu item's key: one character, where the named keys are characters of the private-use function-key
// range (F1 U+F704 to F12 U+F70F, the arrows U+F700 to U+F703, Insert U+F727, forward Delete U+F728, Home
// U+F729, End U+F72B, Page Up U+F72C, Page Down U+F72D) and the rest are plain characters (Tab U+0009,
// Return U+000D, Escape U+001B, Space U+0020, Backspace U+0008 one way and U+007F the other).
// Corvane/Keyboard/KeyNames.h turns a key press into one.

#include <optional>
#include <string>
#include <string_view>

namespace corvane {

using KeyEquivalent = char32_t;

// The character of a key name, read in any letter case ("TAB" is Tab, "f5" is F5); a single character
// stands for itself in the case it was written; none for any other name ("f13", "deleteforward").
std::optional<KeyEquivalent> keyEquivalentForKeyName(std::string_view name);

// The key name of a character: "f1" to "f12", the named keys (U+F727 is "insert", U+F728
// "deleteforward", U+007F "delete"), a control character 1 to 26 as its letter, anything else lower-cased.
std::string keyNameForKeyEquivalent(KeyEquivalent character);

} // namespace corvane
