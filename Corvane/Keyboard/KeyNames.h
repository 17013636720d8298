#pragma once

// Key presses as key bindings see them. A press becomes one KeyEquivalent character and a modifier set:
// Ctrl is command, Alt option, Meta (Super) control and Shift shift; the keypad and AltGr flags play no
// part. Named keys become their characters (Backspace U+007F, Delete U+F728, Insert U+F727, Return and the
// keypad's Enter U+000D, Shift+Tab arriving as Backtab is Tab with shift).
//
// Letters and punctuation are the key's unshifted symbol, so Ctrl+Shift+. is "." with command and shift,
// whatever Shift makes the key type. The symbol comes from the X keyboard map: the active layout's when it
// is a Latin character, else the first layout of the map that has one there, else the US layout's, so that
// Ctrl+C stays "c" under a Cyrillic layout; without an X keyboard map (offscreen) it comes from the event's
// key(). The map is read once and again after the X server reports a new one.
//
// GUI thread only.

#include "TransferCore/Commands/KeyBinding.h"
#include "TransferCore/Commands/KeyEquivalent.h"

#include <QKeySequence>

#include <optional>
#include <string>

class QKeyEvent;

namespace corvane {

struct KeyPress {
    KeyEquivalent character = 0;
    KeyModifiers modifiers;

    bool operator==(const KeyPress &) const = default;
    // The key name of the character ("c", "f5", "deleteforward").
    std::string keyName() const { return keyNameForKeyEquivalent(character); }
};

namespace KeyNames {

// The press, or none for a key that names nothing here (a modifier key alone, a key of no character).
std::optional<KeyPress> keyPress(const QKeyEvent &event);

// The modifier set of Qt's modifier flags.
KeyModifiers modifiers(Qt::KeyboardModifiers flags);

// The key sequence that presses `binding` (empty for a key name no key produces).
QKeySequence keySequence(const KeyBinding &binding);

} // namespace KeyNames

} // namespace corvane
