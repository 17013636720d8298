#include "Corvane/Menus/MenuTables.h"

#include "Corvane/Menus/MenuModels.h"
#include "Corvane/Shared/WindowRequests.h"
#include "Corvane/Updates/UpdaterModel.h"
#include "Corvane/WhatsNew/WhatsNewModel.h"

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
        MenuRow::button(
            text("What's New in Corvane"), std::nullopt,
            MenuAction::call([](const MenuModels &models) { models.whatsNew.showRecentReleases(); })),
        MenuRow::button(
            text("Check for Updates…"), std::nullopt,
            MenuAction::call([](const MenuModels &models) { models.updater.engine().checkForUpdates(); }))
            .enabledOnlyWhen([](const MenuModels &models) { return models.updater.canCheck(); }),
    };
}

} // namespace corvane::MenuTables
