/*
 * Binds one command to a QAction by connecting its triggered signal to fire(), so choosing the
 * item and calling fire() directly take the same path.
 */
#include "Corvane/Keyboard/CommandMenuItem.h"

#include "Corvane/Commands/CommandRegistry.h"

namespace corvane {

CommandMenuItem::CommandMenuItem(const QString &title, AppCommand command, CommandRegistry &commands,
                                 QObject *parent)
    : QAction(title, parent), command_(command), commands_(&commands)
{
    connect(this, &QAction::triggered, this, &CommandMenuItem::fire);
}

void CommandMenuItem::fire()
{
    if (commands_)
        commands_->perform(command_);
}

} // namespace corvane
