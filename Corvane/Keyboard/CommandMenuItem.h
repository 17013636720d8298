#pragma once

// A menu item that runs one command of the catalogue through the command registry when chosen: the rows of
// the command menu that pops up over the main window. The item has no key of its own (the key bindings reach
// their commands through the menu bar and the key-down monitor) and does not keep the registry alive:
// chosen after the registry has gone (with the application model), it does nothing.
//
// GUI thread only.

#include "TransferCore/Commands/AppCommand.h"

#include <QAction>
#include <QPointer>

namespace corvane {

class CommandRegistry;

class CommandMenuItem : public QAction {
    Q_OBJECT
public:
    // An item titled `title` (already translated) that runs `command` through `commands`.
    CommandMenuItem(const QString &title, AppCommand command, CommandRegistry &commands,
                    QObject *parent = nullptr);

    AppCommand command() const { return command_; }
    // What choosing the item does: runs the command while the registry lives.
    void fire();

private:
    AppCommand command_;
    QPointer<CommandRegistry> commands_;
};

} // namespace corvane
