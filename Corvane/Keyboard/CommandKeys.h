#pragma once

// Which key presses of the main window the key-down monitor looks up, and which key a command's menu item
// shows. A press is a command key when it is held with Ctrl, Alt or Super, or is a function key; other
// plain keys belong to the pane and the focused widget. A menu item shows its command's key wherever that
// key is served from: by the item itself (ShortcutsModel::keyEquivalent), by the monitor (a command key
// that the monitor's lookup gives to that command) or, for switchPane's Tab, by the listing. GUI thread
// only.

#include "TransferCore/Commands/AppCommand.h"
#include "TransferCore/Commands/KeyBinding.h"

#include <QString>

#include <optional>
#include <string_view>

namespace corvane {

class ShortcutsModel;

namespace CommandKeys {

// Whether the monitor looks a press of `keyName` with `modifiers` up.
bool isCommandKey(std::string_view keyName, KeyModifiers modifiers);

// The key that `command`'s menu item shows under `shortcuts`, or none (unbound, a plain key other than a
// function key, a plain function key while they are off, a key another command takes, switchPane on a key
// other than Tab).
std::optional<KeyBinding> menuKey(const ShortcutsModel &shortcuts, AppCommand command);

// The text of a menu item titled `title` (as the menu takes it) for `command`: the title, then its menuKey
// as KeyBinding::displayText writes it after a tab, which a menu draws in its key column. Only the title
// when the command shows no key.
QString itemText(const QString &title, const ShortcutsModel &shortcuts, AppCommand command);

} // namespace CommandKeys

} // namespace corvane
