/*
 * Matches what menus display to what a key press will really do. itemText asks menuKey for the
 * key, and menuKey applies to a binding the same isCommandKey test that KeyMonitor applies to a
 * press. Nothing is cached, so each call reflects the bindings of that moment.
 */
#include "Corvane/Keyboard/CommandKeys.h"

#include "Corvane/Keyboard/ShortcutsModel.h"
#include "Corvane/Preferences/Preferences.h"
#include "TransferCore/Commands/KeyEquivalent.h"

#include <algorithm>

namespace corvane::CommandKeys {

namespace {

// "f" and digits ("f5", "f13").
bool isFunctionKey(std::string_view keyName)
{
    // The length check keeps the letter "f" out, because all_of is true for an empty rest.
    return keyName.size() > 1 && keyName.front() == 'f' &&
           std::all_of(keyName.begin() + 1, keyName.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

bool isCommandKey(std::string_view keyName, KeyModifiers modifiers)
{
    // Shift alone does not count: Shift with "a" leaves an empty set and gives false, while Shift
    // with "f5" still passes by name.
    modifiers.erase(KeyModifier::shift);
    return !modifiers.empty() || isFunctionKey(keyName);
}

std::optional<KeyBinding> menuKey(const ShortcutsModel &shortcuts, AppCommand command)
{
    const std::optional<KeyBinding> &binding = shortcuts.bindings().binding(command);
    if (!binding || shortcuts.keyEquivalent(command))
        return binding;
    // The listing serves switchPane's key itself, as long as it is Tab (with any modifiers).
    if (command == AppCommand::switchPane) {
        if (keyEquivalentForKeyName(binding->key) == keyEquivalentForKeyName("tab"))
            return binding;
        return std::nullopt;
    }
    if (shortcuts.bindings().isMonitorRouted(command) && isCommandKey(binding->key, binding->modifiers) &&
        shortcuts.command(binding->key, binding->modifiers) == command)
        return binding;
    return std::nullopt;
}

QString itemText(const QString &title, const ShortcutsModel &shortcuts, AppCommand command)
{
    const std::optional<KeyBinding> key = menuKey(shortcuts, command);
    return key ? title + QLatin1Char('\t') + QString::fromStdString(key->displayText()) : title;
}

} // namespace corvane::CommandKeys
