#pragma once

#include <QIcon>
#include <QStringList>

namespace corvane {

// The desktop's icon theme, through which every icon of the windows is found by its freedesktop name.
// GUI thread only: Qt's icon loader is not thread-safe.
namespace IconTheme {

// Makes the icon themes of the system's data folders findable and puts Adwaita behind the desktop's own
// theme, or in its place where the platform names none (the offscreen and minimal platforms, a bare X
// server). Called once at start; calling it again changes nothing.
void install();

// The icon of the first of `names` that the theme holds; a null icon when it holds none of them. Names after
// that one that begin with "emblem-" are drawn as marks on the icon's lower corner, each one the theme holds
// (a symbolic link's arrow, the unreadable lock). The answer is kept per list of names, so a
// folder of many files of one type looks the theme up once.
QIcon firstOf(const QStringList &names);

} // namespace IconTheme

} // namespace corvane
