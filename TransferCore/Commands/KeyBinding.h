#pragma once

// One key with its modifier keys, as a binding stores it. The key is a name: one of the named keys ("f1" to
// "f12", "tab", "return", "space", "delete" (backwards), "deleteforward", "escape", "home", "end", "pageup",
// "pagedown", the four arrows, "insert") or the single character the key types, lower case. Names are
// compared as exact text ("F5" is not "f5") and never validated: a name no key produces simply never
// matches a press. The modifiers keep their stored names; on Linux command is Ctrl, option Alt, control
// Super and shift Shift (see Corvane/Keyboard/KeyNames.h, and DesktopKeys.h for the keys the desktop keeps).
//
// Stored form: {"key": <name>, "modifiers": [<modifier names>]}, both members required, any other ignored;
// modifiers in any order, repeats collapse, a name outside the four is a DecodingError.

#include "TransferCore/EnumText.h"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace corvane {

enum class KeyModifier { command, option, control, shift };

template <> struct EnumNames<KeyModifier> {
    static constexpr std::string_view typeName = "KeyBinding.Modifier";
    static constexpr std::array<std::string_view, 4> names{"command", "option", "control", "shift"};
};

// A set of modifiers; order plays no part.
class KeyModifiers {
public:
    constexpr KeyModifiers() = default;
    constexpr KeyModifiers(std::initializer_list<KeyModifier> modifiers)
    {
        for (const KeyModifier modifier : modifiers)
            insert(modifier);
    }

    constexpr bool contains(KeyModifier modifier) const { return (bits_ & bit(modifier)) != 0; }
    constexpr bool empty() const { return bits_ == 0; }
    constexpr void insert(KeyModifier modifier) { bits_ |= bit(modifier); }
    constexpr void erase(KeyModifier modifier) { bits_ &= static_cast<std::uint8_t>(~bit(modifier)); }
    constexpr std::uint8_t bits() const { return bits_; }
    constexpr bool operator==(const KeyModifiers &) const = default;

private:
    static constexpr std::uint8_t bit(KeyModifier modifier)
    {
        return static_cast<std::uint8_t>(1u << static_cast<unsigned>(modifier));
    }
    std::uint8_t bits_ = 0;
};

struct KeyBinding {
    std::string key;
    KeyModifiers modifiers;

    bool operator==(const KeyBinding &) const = default;

    // The one text that shows a binding to people, wherever it shows: the modifiers in the order Ctrl, Alt,
    // Shift, Super, then the key as Qt names it here, joined by "+": "Ctrl+Shift+Y", "Alt+F5", "Shift+Del",
    // "Space", "Super+U"; a single character or a name of no key in upper case ("Ctrl+\\", "F13").
    std::string displayText() const;

    // The 27 named keys, in their fixed order.
    static const std::array<std::string_view, 27> namedKeys;
    // Whether `key`, lower-cased, is a named key.
    static bool isNamedKey(std::string_view key);
};

void to_json(nlohmann::json &json, const KeyBinding &binding);
void from_json(const nlohmann::json &json, KeyBinding &binding);

} // namespace corvane

template <> struct std::hash<corvane::KeyBinding> {
    std::size_t operator()(const corvane::KeyBinding &binding) const noexcept
    {
        return std::hash<std::string>()(binding.key) * 31 + binding.modifiers.bits();
    }
};
