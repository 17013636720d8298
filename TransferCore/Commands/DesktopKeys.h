#pragma once

// The keys that the common Linux desktops (GNOME, KDE Plasma, Xfce, Cinnamon) keep for themselves, so that
// they never reach a program: every key with Super; Alt+Tab (with any other modifier); Alt+F1, F2, F7, F8
// and F10; Ctrl+Alt with an arrow (and Shift), with Delete or Backspace, with T (a terminal) and with L (the
// lock screen). Print names no key of a binding. No preset binds one of them, and the keyboard settings
// refuse them.

#include "TransferCore/Commands/KeyBinding.h"

namespace corvane {

bool isReservedByDesktop(const KeyBinding &binding);

} // namespace corvane
