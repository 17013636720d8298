#include "Corvane/Menus/MenuTables.h"

namespace corvane::MenuTables {

std::vector<MenuSpec> menus()
{
    return {
        {text("File"), fileMenu()},           {text("View"), viewMenu()},   {text("Panes"), panesMenu()},
        {text("Selection"), selectionMenu()}, {text("Tools"), toolsMenu()}, {text("Help"), helpMenu()},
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
