#include "Corvane/Menus/MenuTables.h"

#include "Corvane/AppModel.h"

namespace corvane::MenuTables {

std::vector<MenuSpec> menus()
{
    // Selection and Tools join between Panes and Help.
    return {
        {text("File"), fileMenu()},
        {text("View"), viewMenu()},
        {text("Panes"), panesMenu()},
        {text("Help"), helpMenu()},
    };
}

std::vector<MenuRow> helpMenu()
{
    return {
        MenuRow::button(text("Keyboard Reference"), AppCommand::showKeyReference,
                        MenuAction::flag([](AppModel &model) { model.setKeyReferenceRequest(true); })),
    };
}

} // namespace corvane::MenuTables
