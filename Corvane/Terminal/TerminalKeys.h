#pragma once

// Turns a key the person typed into what a terminal sends: libvterm's keyboard for named keys (arrows,
// function keys, Enter, Tab…) and characters, the control codes that Ctrl with a letter or a symbol gives
// (Ctrl+[ is ESC), Alt as the Escape prefix. Control characters in a key's text that none of these gave
// are dropped.

#include "Corvane/Terminal/TerminalScreen.h"

#include <QByteArray>

#include <functional>

class QKeyEvent;

namespace corvane::TerminalKeys {

// Types `event` into `screen`; bytes the screen does not make itself go to `send`. Returns whether the key
// typed anything (a key that did not belongs to the widget).
bool type(TerminalScreen &screen, const QKeyEvent &event, const std::function<void(QByteArray)> &send);

} // namespace corvane::TerminalKeys
