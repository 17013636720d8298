#include "Corvane/Commands/CommandRegistry.h"

#include <QtDebug>

namespace corvane {

CommandRegistry::CommandRegistry(QObject *parent) : QObject(parent) {}

void CommandRegistry::add(AppCommand command, const char *owner, Action action, Condition enabledWhen)
{
    Entry &entry = entries_[position(command)];
    ++entry.registrations;
    if (entry.registrations > 1) {
        qWarning("Command %s registered again by %s; %s's registration stays", toString(command).data(),
                 owner, entry.owner);
        return;
    }
    entry.owner = owner;
    entry.action = std::move(action);
    entry.enabledWhen = std::move(enabledWhen);
}

void CommandRegistry::setOnWhen(AppCommand command, Condition isOn)
{
    entries_[position(command)].isOn = std::move(isOn);
}

void CommandRegistry::perform(AppCommand command) const
{
    const Entry &entry = entries_[position(command)];
    if (!entry.action) {
        qWarning("Command %s has no owner; nothing done", toString(command).data());
        return;
    }
    entry.action();
}

bool CommandRegistry::isEnabled(AppCommand command) const
{
    const Entry &entry = entries_[position(command)];
    return entry.action && (!entry.enabledWhen || entry.enabledWhen());
}

bool CommandRegistry::isOn(AppCommand command) const
{
    const Entry &entry = entries_[position(command)];
    return entry.isOn && entry.isOn();
}

QString CommandRegistry::title(AppCommand command)
{
    const std::string_view text = corvane::title(command);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

const char *CommandRegistry::owner(AppCommand command) const
{
    return entries_[position(command)].owner;
}

int CommandRegistry::registrations(AppCommand command) const
{
    return entries_[position(command)].registrations;
}

} // namespace corvane
