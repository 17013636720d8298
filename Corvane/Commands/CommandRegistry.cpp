/*
 * Holds one entry per command in two arrays, one for catalogue commands and one for menu commands,
 * indexed by the enum value. The public overloads only find the entry and pass it to the shared
 * static add, perform and isEnabled, so both kinds follow the same rules. Conditions are called
 * afresh at each question and nothing is cached.
 */
#include "Corvane/Commands/CommandRegistry.h"

#include <QtDebug>

namespace corvane {

CommandRegistry::CommandRegistry(QObject *parent) : QObject(parent) {}

void CommandRegistry::add(Entry &entry, std::string_view name, const char *owner, Action action,
                          Condition enabledWhen)
{
    // Counted before the check, so a refused second registration still shows: the count becomes 2
    // while owner, action and condition stay the first one's. The name is printed with %s, so its
    // view must end in a null character, as a string literal does.
    ++entry.registrations;
    if (entry.registrations > 1) {
        qWarning("Command %s registered again by %s; %s's registration stays", name.data(), owner,
                 entry.owner);
        return;
    }
    entry.owner = owner;
    entry.action = std::move(action);
    entry.enabledWhen = std::move(enabledWhen);
}

void CommandRegistry::perform(const Entry &entry, std::string_view name)
{
    if (!entry.action) {
        qWarning("Command %s has no owner; nothing done", name.data());
        return;
    }
    entry.action();
}

bool CommandRegistry::isEnabled(const Entry &entry)
{
    // A command without an action is disabled whatever its condition; an action without a
    // condition is enabled.
    return entry.action && (!entry.enabledWhen || entry.enabledWhen());
}

void CommandRegistry::add(AppCommand command, const char *owner, Action action, Condition enabledWhen)
{
    add(entries_[position(command)], toString(command), owner, std::move(action), std::move(enabledWhen));
}

void CommandRegistry::add(MenuCommand command, const char *owner, Action action, Condition enabledWhen)
{
    add(menuEntries_[static_cast<std::size_t>(command)], toString(command), owner, std::move(action),
        std::move(enabledWhen));
}

void CommandRegistry::setOnWhen(AppCommand command, Condition isOn)
{
    // Touches neither the count nor the owner, and add leaves isOn alone.
    entries_[position(command)].isOn = std::move(isOn);
}

void CommandRegistry::perform(AppCommand command) const
{
    perform(entries_[position(command)], toString(command));
}

void CommandRegistry::perform(MenuCommand command) const
{
    perform(menuEntries_[static_cast<std::size_t>(command)], toString(command));
}

bool CommandRegistry::isEnabled(AppCommand command) const
{
    return isEnabled(entries_[position(command)]);
}

bool CommandRegistry::isEnabled(MenuCommand command) const
{
    return isEnabled(menuEntries_[static_cast<std::size_t>(command)]);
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

const char *CommandRegistry::owner(MenuCommand command) const
{
    return menuEntries_[static_cast<std::size_t>(command)].owner;
}

int CommandRegistry::registrations(AppCommand command) const
{
    return entries_[position(command)].registrations;
}

int CommandRegistry::registrations(MenuCommand command) const
{
    return menuEntries_[static_cast<std::size_t>(command)].registrations;
}

} // namespace corvane
