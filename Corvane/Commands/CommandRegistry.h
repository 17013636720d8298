#pragma once

// The command registry: every command of the catalogue (AppCommand) mapped to what it does and when it can be
// done, each registered by the controller that owns the behaviour. Keys, menu rows, toolbar buttons, the
// function-key bar and the row menu name a command and ask the registry to perform it, or whether it is
// enabled and how it is titled; none of them needs the models behind it.
//
// Each command has exactly one owner. The application model has every owner register its commands once, as it
// builds them; a second registration of one command is a fault of that start-up, logged and counted (the
// first stays), and the one-owner test walks the catalogue over the counts.
//
// A command that turns something on and off also says whether it is on, which a menu row shows as its
// check mark or its title.
//
// The menu bar's own commands (MenuCommand: no key, never stored) are registered, performed and asked about
// the same way, each by the controller that owns what it does.
//
// `perform` runs the action whether or not the command is enabled: a key reaches its command without
// looking, as before, and each action does nothing (or says why) where it cannot run. The enabled state is
// what the menus and the function-key bar show.
//
// Owned by the application model and declared after every model the actions reach, so it goes first.
// GUI thread only.

#include "Corvane/Commands/MenuCommand.h"
#include "TransferCore/Commands/AppCommand.h"

#include <QObject>
#include <QString>

#include <array>
#include <functional>
#include <string_view>

namespace corvane {

class CommandRegistry : public QObject {
    Q_OBJECT
public:
    // What a command does; returns at once (slow work runs in what it starts).
    using Action = std::function<void()>;
    // Whether a command can be done now; read when a menu is about to show. None: always.
    using Condition = std::function<bool()>;

    explicit CommandRegistry(QObject *parent = nullptr);

    // Registers `command` for `owner` (a name for the log and the one-owner test, e.g. "transfers"; it must
    // outlive the registry, as a string literal does).
    void add(AppCommand command, const char *owner, Action action, Condition enabledWhen = {});
    void add(MenuCommand command, const char *owner, Action action, Condition enabledWhen = {});
    // Gives a command that turns something on and off (hidden files, quick view …) the state it shows: a
    // menu row's check mark, or the title a row shows while it is on. Its owner sets it after `add`.
    void setOnWhen(AppCommand command, Condition isOn);

    // Carries out `command` as its owner registered it; nothing (and a line in the log) for a command that
    // nobody registered.
    void perform(AppCommand command) const;
    void perform(MenuCommand command) const;
    // Whether `command` is registered and its condition holds now.
    bool isEnabled(AppCommand command) const;
    bool isEnabled(MenuCommand command) const;
    // Whether what `command` turns on is on now; false for a command without such a state.
    bool isOn(AppCommand command) const;
    // The catalogue's title of `command`, for people.
    static QString title(AppCommand command);

    // The owner `command` was first registered by, or nullptr; and how many times it was registered.
    const char *owner(AppCommand command) const;
    const char *owner(MenuCommand command) const;
    int registrations(AppCommand command) const;
    int registrations(MenuCommand command) const;

private:
    struct Entry {
        const char *owner = nullptr;
        Action action;
        Condition enabledWhen;
        Condition isOn;
        int registrations = 0;
    };

    // Registers `action` in `entry` for `owner`, unless another owner has it already; `name` is the
    // command's, for the log.
    static void add(Entry &entry, std::string_view name, const char *owner, Action action,
                    Condition enabledWhen);
    static void perform(const Entry &entry, std::string_view name);
    static bool isEnabled(const Entry &entry);

    std::array<Entry, appCommandCount> entries_;
    std::array<Entry, menuCommandCount> menuEntries_;
};

} // namespace corvane
