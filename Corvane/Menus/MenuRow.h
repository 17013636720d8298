#pragma once

// Menus as data. A menu is a list of rows; each row is one entry of the menu bar (a button, a toggle with a
// check mark, a submenu, a separator or a dimmed line of text) with everything the bar needs to build and
// update it: its title, the command whose key it shows, what it does when chosen, and the model state its
// enabled state, title and check mark follow.
//
// What a row reads from the model is read when its menu is about to show, never while it is closed: so no
// menu follows the cursor, the marks or the listing, and a row whose enabled state depends on the model has
// no key (a key could not know whether it is enabled). Keys are the one thing set ahead, by the bindings.
//
// A button whose operation does not exist yet has no action: it is shown, with its key, and stays disabled.
//
// GUI thread only.

#include "Corvane/Commands/MenuCommand.h"
#include "Corvane/Pane/PaneModel.h"
#include "TransferCore/Commands/AppCommand.h"

#include <QKeySequence>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QMenu;

namespace corvane {

struct MenuModels;

// What choosing a row does. Each kind runs on the GUI thread with the models the rows reach.
class MenuAction {
public:
    enum class Kind {
        call,    // calls a model operation and returns when it returns
        task,    // runs the operation on the next turn of the event loop, on the pane or side that has the
                 // focus then; the menu does not wait for it
        command, // CommandRegistry::perform with the command (of the catalogue, or the menu bar's own)
        paneRequest, // asks the focused pane's view for one action
    };

    static MenuAction call(std::function<void(const MenuModels &)> operation);
    static MenuAction task(std::function<void(const MenuModels &)> operation);
    static MenuAction dispatch(AppCommand command);
    static MenuAction dispatch(MenuCommand command);
    static MenuAction paneRequest(PaneModel::Request request);

    Kind kind() const { return kind_; }
    // The command a `command` action performs; none for the other kinds.
    std::optional<AppCommand> command() const { return command_; }
    // The menu bar's own command a `command` action performs; none for the others.
    std::optional<MenuCommand> menuCommand() const { return menuCommand_; }
    // Carries the action out on `models`. A task holds their registry weakly: nothing runs once it is gone.
    void run(const MenuModels &models) const;

private:
    MenuAction(Kind kind, std::function<void(const MenuModels &)> operation,
               std::optional<AppCommand> command = std::nullopt,
               std::optional<MenuCommand> menuCommand = std::nullopt)
        : kind_(kind), operation_(std::move(operation)), command_(command), menuCommand_(menuCommand)
    {}

    Kind kind_;
    std::function<void(const MenuModels &)> operation_;
    std::optional<AppCommand> command_;
    std::optional<MenuCommand> menuCommand_;
};

// A test on the models, read when the menu shows.
using MenuCondition = std::function<bool(const MenuModels &)>;

struct MenuRow {
    enum class Kind { button, toggle, submenu, separator, textLine };

    Kind kind = Kind::button;
    // Shown as it stands: an "&" shows as typed, never as a mnemonic.
    QString title;
    // The command whose key the row shows (and which the key then chooses); none for no key.
    std::optional<AppCommand> keyOf;
    // A key of the row's own, and where it works (Close Window works in every window of the application).
    std::optional<QKeySequence> fixedKey;
    Qt::ShortcutContext fixedKeyContext = Qt::WindowShortcut;
    // None: the operation is still to come and the row stays disabled.
    std::optional<MenuAction> action;
    // The row is disabled while this is false; none: as the command registry says for a row that performs a
    // command, always enabled for the others.
    MenuCondition enabledWhen;
    // The title while `titleState` holds (`title` otherwise); without a `titleState`, while the command the
    // row performs is on.
    QString stateTitle;
    MenuCondition titleState;
    // A toggle's check mark; none: whether the command the row performs is on.
    MenuCondition checkedWhen;
    // A submenu's rows, built once; or, when `rowsOf` is set, built from the model anew whenever the menu bar
    // is told that what they show changed.
    std::vector<MenuRow> rows;
    std::function<std::vector<MenuRow>(const MenuModels &)> rowsOf;
    // A submenu whose rows are not menu rows (they come later, read off the GUI thread): the bar hands the
    // menu to this whenever it is about to show.
    std::function<void(const MenuModels &, QMenu &)> fillsMenu;

    // -- Builders, for tables that read as the menus do --
    static MenuRow button(QString title, std::optional<AppCommand> keyOf, std::optional<MenuAction> action);
    // A button that performs `command` through the command registry and shows its key; enabled while the
    // registry says the command is.
    static MenuRow command(QString title, AppCommand command);
    // A button that performs the menu bar's own `command` (no key); enabled while the registry says it is.
    static MenuRow command(QString title, MenuCommand command);
    // As `command`, with a check mark while the registry says the command is on.
    static MenuRow commandToggle(QString title, AppCommand command);
    static MenuRow toggle(QString title, std::optional<AppCommand> keyOf, MenuCondition checked,
                          MenuAction action);
    static MenuRow submenu(QString title, std::vector<MenuRow> rows);
    static MenuRow separator();
    static MenuRow textLine(QString title);

    // The row with its title `whileOn` while `state` holds.
    MenuRow titled(QString whileOn, MenuCondition state) &&;
    // The row of a command with its title `whileOn` while the registry says the command is on.
    MenuRow titledWhileOn(QString whileOn) &&;
    // The row disabled while `condition` is false.
    MenuRow enabledOnlyWhen(MenuCondition condition) &&;
    // The row, rebuilt from the model: `rowsOf` replaces `rows`.
    MenuRow builtFrom(std::function<std::vector<MenuRow>(const MenuModels &)> rowsOf) &&;
    // The row, filled by `fill` whenever it is about to show: `fill` replaces `rows`.
    MenuRow filledBy(std::function<void(const MenuModels &, QMenu &)> fill) &&;
    // The row with a key of its own.
    MenuRow withKey(QKeySequence key, Qt::ShortcutContext context) &&;
};

// A top-level menu of the bar, and the commands whose keys open it (menuFile for "File").
struct MenuSpec {
    QString title;
    std::vector<MenuRow> rows;
    std::vector<AppCommand> openedBy;
};

} // namespace corvane
