#include "Corvane/Keyboard/CommandMenuItem.h"

#include "Corvane/AppModel.h"

namespace corvane {

CommandMenuItem::CommandMenuItem(const QString &title, AppCommand command, AppModel &model, QObject *parent)
    : QAction(title, parent), command_(command), model_(&model)
{
    connect(this, &QAction::triggered, this, &CommandMenuItem::fire);
}

void CommandMenuItem::fire()
{
    if (model_)
        model_->perform(command_);
}

} // namespace corvane
