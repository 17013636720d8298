#include "Corvane/Menus/MenuTables.h"

#include "Corvane/App/AppModel.h"
#include "Corvane/App/WindowRequests.h"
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
        MenuRow::button(
            text("Keyboard Reference"), AppCommand::showKeyReference,
            MenuAction::flag([](AppModel &model) { model.requests().setKeyReferenceRequest(true); })),
        MenuRow::button(text("What's New in Corvane"), std::nullopt, MenuAction::call([](AppModel &model) {
                            WhatsNewModel::of(model)->showRecentReleases();
                        })),
        MenuRow::button(text("Check for Updates…"), std::nullopt, MenuAction::call([](AppModel &model) {
                            UpdaterModel::of(model)->engine().checkForUpdates();
                        }))
            .enabledOnlyWhen([](const AppModel &model) { return UpdaterModel::of(model)->canCheck(); }),
    };
}

} // namespace corvane::MenuTables
