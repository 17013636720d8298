/*
 * Makes menu rows as plain values and carries out what choosing them does. The static builders set
 * a row's kind, title and action, and the modifiers after them each fill in further fields and
 * pass the row on. An action wraps an operation that receives the models only when it runs, so a
 * row can be built before any model is at hand. run() calls the operation directly, except for a
 * task, which it queues.
 */
#include "Corvane/Menus/MenuRow.h"

#include "Corvane/Commands/CommandRegistry.h"
#include "Corvane/Menus/MenuModels.h"
#include "Corvane/Pane/PaneSides.h"

#include <QMetaObject>
#include <QPointer>

namespace corvane {

MenuAction MenuAction::call(std::function<void(const MenuModels &)> operation)
{
    return {Kind::call, std::move(operation)};
}

MenuAction MenuAction::task(std::function<void(const MenuModels &)> operation)
{
    return {Kind::task, std::move(operation)};
}

MenuAction MenuAction::dispatch(AppCommand command)
{
    // The command is stored beside the operation because a std::function cannot be asked which
    // command it performs.
    return {Kind::command, [command](const MenuModels &models) { models.commands.perform(command); },
            command};
}

MenuAction MenuAction::dispatch(MenuCommand command)
{
    return {Kind::command, [command](const MenuModels &models) { models.commands.perform(command); },
            std::nullopt, command};
}

MenuAction MenuAction::paneRequest(PaneModel::Request request)
{
    // The focused pane is looked up when the action runs, not when the row is built.
    return {Kind::paneRequest,
            [request](const MenuModels &models) { models.sides.focusedPane().request(request); }};
}

void MenuAction::run(const MenuModels &models) const
{
    // The operation must not be empty: calling an empty std::function throws.
    if (kind_ != Kind::task) {
        operation_(models);
        return;
    }
    // Two quick choices start two tasks; each finds the focus as it is when it runs.
    QMetaObject::invokeMethod(
        &models.commands,
        [registry = QPointer<CommandRegistry>(&models.commands), models, operation = operation_] {
            // The queued call owns copies of the operation and of `models`, so the action itself
            // may be gone by now. The copied `models` still holds references, and only the
            // registry is tested here, so the panes must live as long as it does.
            if (registry)
                operation(models);
        },
        Qt::QueuedConnection);
}

MenuRow MenuRow::button(QString title, std::optional<AppCommand> keyOf, std::optional<MenuAction> action)
{
    MenuRow row;
    row.title = std::move(title);
    row.keyOf = keyOf;
    row.action = std::move(action);
    return row;
}

MenuRow MenuRow::command(QString title, AppCommand command)
{
    return button(std::move(title), command, MenuAction::dispatch(command));
}

MenuRow MenuRow::command(QString title, MenuCommand command)
{
    return button(std::move(title), std::nullopt, MenuAction::dispatch(command));
}

MenuRow MenuRow::commandToggle(QString title, AppCommand command)
{
    // `checkedWhen` stays empty, which makes the check mark follow the command's own state.
    MenuRow row = MenuRow::command(std::move(title), command);
    row.kind = Kind::toggle;
    return row;
}

MenuRow MenuRow::toggle(QString title, std::optional<AppCommand> keyOf, MenuCondition checked,
                        MenuAction action)
{
    MenuRow row = button(std::move(title), keyOf, std::move(action));
    row.kind = Kind::toggle;
    row.checkedWhen = std::move(checked);
    return row;
}

MenuRow MenuRow::submenu(QString title, std::vector<MenuRow> rows)
{
    MenuRow row;
    row.kind = Kind::submenu;
    row.title = std::move(title);
    row.rows = std::move(rows);
    return row;
}

MenuRow MenuRow::separator()
{
    MenuRow row;
    row.kind = Kind::separator;
    return row;
}

MenuRow MenuRow::textLine(QString title)
{
    MenuRow row;
    row.kind = Kind::textLine;
    row.title = std::move(title);
    return row;
}

// Callable on a temporary or a moved row only; the row is moved out, so a named row must not be
// used afterwards except through the result.
MenuRow MenuRow::titled(QString whileOn, MenuCondition state) &&
{
    stateTitle = std::move(whileOn);
    titleState = std::move(state);
    return std::move(*this);
}

MenuRow MenuRow::titledWhileOn(QString whileOn) &&
{
    stateTitle = std::move(whileOn);
    return std::move(*this);
}

MenuRow MenuRow::enabledOnlyWhen(MenuCondition condition) &&
{
    enabledWhen = std::move(condition);
    return std::move(*this);
}

// `kind` is left as it is, so the chain has to start from submenu() to give a submenu.
MenuRow MenuRow::builtFrom(std::function<std::vector<MenuRow>(const MenuModels &)> build) &&
{
    rowsOf = std::move(build);
    return std::move(*this);
}

MenuRow MenuRow::filledBy(std::function<void(const MenuModels &, QMenu &)> fill) &&
{
    fillsMenu = std::move(fill);
    return std::move(*this);
}

MenuRow MenuRow::withKey(QKeySequence key, Qt::ShortcutContext context) &&
{
    fixedKey = std::move(key);
    fixedKeyContext = context;
    return std::move(*this);
}

} // namespace corvane
