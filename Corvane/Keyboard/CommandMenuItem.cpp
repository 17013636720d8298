#include "Corvane/Keyboard/CommandMenuItem.h"

#include "Corvane/App/CommandDispatcher.h"

namespace corvane {

CommandMenuItem::CommandMenuItem(const QString &title, AppCommand command, CommandDispatcher &dispatcher,
                                 QObject *parent)
    : QAction(title, parent), command_(command), dispatcher_(&dispatcher)
{
    connect(this, &QAction::triggered, this, &CommandMenuItem::fire);
}

void CommandMenuItem::fire()
{
    if (dispatcher_)
        dispatcher_->perform(command_);
}

} // namespace corvane
