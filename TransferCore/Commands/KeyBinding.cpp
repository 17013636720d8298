/*
 * Turns key bindings into text for people and into JSON and back. The two forms are kept apart:
 * displayText uses this desktop's names, while the JSON carries the stored ones, so changing a
 * shown name leaves saved bindings readable. Reading accepts any string as a key; isNamedKey is a
 * separate test.
 */
#include "TransferCore/Commands/KeyBinding.h"

#include "TransferCore/JsonFields.h"
#include "TransferCore/UnicodeText.h"

#include <algorithm>
#include <cctype>
#include <utility>
#include <vector>

namespace corvane {

namespace {

// How this desktop writes a modifier.
std::string_view keyName(KeyModifier modifier)
{
    switch (modifier) {
    case KeyModifier::command:
        return "Ctrl";
    case KeyModifier::option:
        return "Alt";
    case KeyModifier::control:
        return "Super";
    case KeyModifier::shift:
        return "Shift";
    }
    return {};
}

// How the named keys show: Qt's names of the keys, so that a menu's key reads as everywhere else.
constexpr std::array<std::pair<std::string_view, std::string_view>, 15> shownNames{{
    {"tab", "Tab"},
    {"return", "Enter"},
    {"space", "Space"},
    {"delete", "Backspace"},
    {"deleteforward", "Del"},
    {"escape", "Esc"},
    {"home", "Home"},
    {"end", "End"},
    {"pageup", "PgUp"},
    {"pagedown", "PgDown"},
    {"left", "Left"},
    {"right", "Right"},
    {"up", "Up"},
    {"down", "Down"},
    {"insert", "Ins"},
}};

} // namespace

const std::array<std::string_view, 27> KeyBinding::namedKeys{
    "f1",  "f2",     "f3",       "f4",   "f5",     "f6",    "f7",     "f8",     "f9",
    "f10", "f11",    "f12",      "tab",  "return", "space", "delete", "escape", "home",
    "end", "pageup", "pagedown", "left", "right",  "up",    "down",   "insert", "deleteforward"};

bool KeyBinding::isNamedKey(std::string_view key)
{
    std::string lower(key);
    // The lambda takes unsigned char because tolower is undefined for the negative values that
    // non-ASCII bytes can have.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::find(namedKeys.begin(), namedKeys.end(), lower) != namedKeys.end();
}

std::string KeyBinding::displayText() const
{
    std::string text;
    // Listed by hand because Shift is shown before Super, while the enum, which to_json follows,
    // has control before shift.
    for (const KeyModifier modifier :
         {KeyModifier::command, KeyModifier::option, KeyModifier::shift, KeyModifier::control}) {
        if (modifiers.contains(modifier))
            text += std::string(keyName(modifier)) + "+";
    }
    for (const auto &[name, shown] : shownNames) {
        if (key == name)
            return text + std::string(shown);
    }
    // F1 to F12 have no entry in shownNames and end here too: "f5" with option gives "Alt+F5".
    return text + uppercased(key);
}

void to_json(nlohmann::json &json, const KeyBinding &binding)
{
    nlohmann::json modifiers = nlohmann::json::array();
    // Going through the enum gives equal bindings the same array, whatever order their modifiers
    // were inserted in.
    for (const KeyModifier modifier : allCases<KeyModifier>()) {
        if (binding.modifiers.contains(modifier))
            modifiers.push_back(toString(modifier));
    }
    json = nlohmann::json{{"key", binding.key}, {"modifiers", std::move(modifiers)}};
}

void from_json(const nlohmann::json &json, KeyBinding &binding)
{
    requireObject(json, "KeyBinding");
    // Filled aside and moved over last, so a missing member or unknown modifier that throws leaves
    // the caller's binding unchanged.
    KeyBinding result;
    result.key = readRequired<std::string>(json, "key");
    for (const KeyModifier modifier : readRequired<std::vector<KeyModifier>>(json, "modifiers"))
        result.modifiers.insert(modifier);
    binding = std::move(result);
}

} // namespace corvane
