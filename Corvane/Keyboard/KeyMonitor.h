#pragma once

// The application's key-down monitor: one event filter on the application that sees the keys of the main
// window before any widget, menu or shortcut does. A key press that the key bindings give to the monitor
// (BindingSet::monitorCommand, and the totalCommander preset's alternate keys) runs its command through
// the command registry and goes no further; every other key passes on unchanged, auto-repeats included.
//
// Qt offers a key to the shortcuts before it becomes a key press: first a ShortcutOverride event goes to the
// focused widget, and only when no widget accepts it does a shortcut (a menu's, say) take the key. So the
// monitor decides on the ShortcutOverride, accepting it when a command will run so that no shortcut takes
// the key, and runs the command on the KeyPress that follows, swallowing it. The KeyPress is taken where it
// first arrives, at the main window's native window, so that the application filters that the panes install
// later still see it only after the monitor has let it through.
//
// A key names a command only when:
// - it is pressed in the main window (WindowRequests::mainWindow), never in another window;
// - no window-modal dialog is open on the main window, and no application-modal one anywhere;
// - the focus is not in a text widget (line and text edits, spin boxes, editable combo boxes; the inline
//   rename field is a line edit);
// - a modifier other than Shift is held, or the key is a function key;
// - it is not Ctrl with C, X, V or A while the focused widget, or one around it, carries out the standard
//   edit actions itself (it declares standardEditActionsProperty; item views do not, so Ctrl+C in a pane
//   is the bound command).
// The key's name and modifiers come from KeyNames, so they are the same in every keyboard layout.
//
// GUI thread only.

#include "TransferCore/Commands/AppCommand.h"

#include <QObject>

#include <optional>

class QKeyEvent;

namespace corvane {

class CommandRegistry;
class ShortcutsModel;
class WindowRequests;

// The boolean property by which a widget says it carries out copy, cut, paste and select all itself.
inline constexpr char standardEditActionsProperty[] = "standardEditActions";

class KeyMonitor : public QObject {
    Q_OBJECT
public:
    // A monitor that runs the commands the bindings of `shortcuts` name through `commands`, in the main
    // window of `requests`, all of which must outlive it. Its owner installs it on the application as an
    // event filter, once.
    KeyMonitor(CommandRegistry &commands, const ShortcutsModel &shortcuts, const WindowRequests &requests);

    // The command that the key event `event`, arriving at `receiver`, names under the rules above; none
    // also when `receiver` is not where the monitor looks at the key (see eventFilter).
    std::optional<AppCommand> commandForKeyDown(const QObject &receiver, const QKeyEvent &event) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    CommandRegistry &commands_;
    const ShortcutsModel &shortcuts_;
    const WindowRequests &requests_;
};

} // namespace corvane
