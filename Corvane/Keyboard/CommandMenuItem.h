#pragma once

// A menu item that runs one command of the catalogue through AppModel::perform when chosen: the rows of the
// command menu that pops up over the main window. The item has no key of its own (the key bindings reach
// their commands through the menu bar and the key-down monitor) and does not keep the model alive: chosen
// after the model has gone, it does nothing.
//
// GUI thread only.

#include "TransferCore/Commands/AppCommand.h"

#include <QAction>
#include <QPointer>

namespace corvane {

class AppModel;

class CommandMenuItem : public QAction {
    Q_OBJECT
public:
    // An item titled `title` (already translated) that runs `command` on `model`.
    CommandMenuItem(const QString &title, AppCommand command, AppModel &model, QObject *parent = nullptr);

    AppCommand command() const { return command_; }
    // What choosing the item does: runs the command while the model lives.
    void fire();

private:
    AppCommand command_;
    QPointer<AppModel> model_;
};

} // namespace corvane
