#pragma once

// The command dispatcher: the one place every key, menu row, toolbar button and context-menu item that names
// a command of the catalogue ends. Widgets are given it to perform commands, and need nothing else of the
// application model for that.
//
// It keeps no state: each command becomes one action on the focused pane, its side, the window's requests or
// the application, through the operations of the models and controllers that own them. Every command has its
// case, so the compiler's exhaustiveness check sees a command added to the catalogue.
//
// Owned by the application model, which outlives every call. GUI thread only.

#include "TransferCore/Commands/AppCommand.h"

#include <QObject>

namespace corvane {

class AppModel;

class CommandDispatcher : public QObject {
    Q_OBJECT
public:
    explicit CommandDispatcher(AppModel &model);

    // Carries out `command` on the focused pane, its side or the application. Returns at once; slow work runs
    // in what it starts, and each step that lists takes the focused pane (or side) when it runs. Reports
    // through the messages only.
    void perform(AppCommand command);

private:
    AppModel &model_;
};

} // namespace corvane
