#pragma once

// Handing a file of this computer to the desktop: its default application, the desktop's text editor, or
// the file manager with the file selected.
//
// - open is xdg-open, the desktop's default application for the file's type.
// - openTerminal is x-terminal-emulator, the terminal the system chose, started in the folder: the folder is
//   its working directory, never a word of a command.
// - The text editor is the desktop's default application for text/plain (xdg-mime query default
//   text/plain), its .desktop file found under the XDG data folders and started with gio launch, or, when it
//   is a terminal program (vim, nano), in x-terminal-emulator. Never xdg-open: a script handed to it might be
//   run; given to the text editor it is shown.
// - reveal is org.freedesktop.FileManager1.ShowItems([uri], "") on the session bus, and, when nobody owns
//   that name, xdg-open of the containing folder.
//
// Programs are found on PATH and started without a shell; nothing waits for them to end. Which files may be
// opened at all (runnable names, execute bits) is the caller's decision. textEditor, reveal and
// openLocalFile block (a child process, a bus call): call them off the GUI thread. open and launch only
// start a program; any thread.

#include <QDBusConnection>
#include <QString>
#include <QStringList>

#include <optional>

namespace corvane::DesktopOpen {

// Starts xdg-open on `path`; false when it could not be started.
bool open(const QString &path);

// Starts x-terminal-emulator, with no arguments, in `folder`; false when it could not be started.
bool openTerminal(const QString &folder);

// The .desktop file of the default text/plain application; none when the desktop names none or its file is
// in no applications folder.
std::optional<QString> textEditor();

// Starts the application of `desktopFile` on `path`: one that runs in a terminal (Terminal=true) in the
// system's terminal as `x-terminal-emulator -e <its command> path`, any other with `gio launch desktopFile
// path`. False when it could not be started. Reads the desktop file (blocking).
bool launch(const QString &desktopFile, const QString &path);

// The arguments of x-terminal-emulator that run the [Desktop Entry] of `entryText` on `path` ("-e", the
// words of its Exec line without their field codes, then `path`), or none when the entry does not run in a
// terminal or has no command. Pure.
std::optional<QStringList> terminalArguments(const QString &entryText, const QString &path);

// Shows `path` selected in the file manager reached on `bus`, else opens its folder.
void reveal(const QString &path, const QDBusConnection &bus = QDBusConnection::sessionBus());

// Opens `path` as its name calls for (openDispositionForName): `open` with xdg-open, `openInTextEditor` with
// the text editor, true once started; revealed instead, false, when that could not be started (no xdg-open,
// no editor), and for `reveal`.
bool openLocalFile(const QString &path, const QDBusConnection &bus = QDBusConnection::sessionBus());

} // namespace corvane::DesktopOpen
