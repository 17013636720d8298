/*
 * Lists the bar's menus with their titles, rows and opening commands, and holds the Help rows.
 */
#include "Corvane/Menus/MenuTables.h"

namespace corvane::MenuTables {

std::vector<MenuSpec> menus()
{
    using C = AppCommand;
    // The order also settles mnemonics, as earlier menus choose their letters first. Titles are
    // translated at this call, so a later language change does not reach them.
    return {
        {text("File"), fileMenu(), {C::menuFile}},
        {text("View"), viewMenu(), {C::menuView}},
        {text("Panes"), panesMenu(), {C::menuPanes, C::showMenu}},
        {text("Selection"), selectionMenu(), {}},
        {text("Tools"), toolsMenu(), {}},
        {text("Help"), helpMenu(), {C::menuHelp}},
    };
}

std::vector<MenuRow> helpMenu()
{
    return {
        MenuRow::command(text("Keyboard Reference"), AppCommand::showKeyReference),
        MenuRow::command(text("What's New in Corvane"), MenuCommand::showWhatsNew),
        MenuRow::command(text("Check for Updates…"), MenuCommand::checkForUpdates),
    };
}

} // namespace corvane::MenuTables
