#include "Corvane/Menus/PaneOutputCommands.h"

#include "Corvane/Commands/CommandRegistry.h"
#include "Corvane/Menus/ListingOutput.h"
#include "Corvane/Menus/SelectionLists.h"
#include "Corvane/Pane/PaneModel.h"
#include "Corvane/Pane/PaneOperations.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Shared/AppMessages.h"

#include <QMetaObject>

namespace corvane {

namespace {

// Undoes the focused pane's last batch rename on the next turn of the event loop, on the pane that has the
// focus then (the menu does not wait for it); its outcome replaces the failure alert, also when it is none.
void undoRename(const PaneOutputModels &models)
{
    QMetaObject::invokeMethod(
        &models.owner,
        [models] {
            models.sides.focusedPane().operations().undoLastRename().then(
                &models.owner, [&messages = models.messages](const PaneOperations::OperationText &failure) {
                    messages.setMessage(AppMessage::operationFailure,
                                        failure ? std::optional(QString::fromStdString(*failure))
                                                : std::nullopt);
                });
        },
        Qt::QueuedConnection);
}

} // namespace

void registerPaneOutputCommands(CommandRegistry &registry, const PaneOutputModels &models)
{
    constexpr const char *owner = "menus";
    const auto add = [&registry, models](MenuCommand command, void (*action)(const PaneOutputModels &)) {
        registry.add(command, owner, [models, action] { action(models); });
    };
    add(MenuCommand::recallSelection, SelectionLists::recall);
    add(MenuCommand::saveSelectionToFile, SelectionLists::saveToFile);
    add(MenuCommand::loadSelectionFromFile, SelectionLists::loadFromFile);
    add(MenuCommand::loadSelectionFromClipboard, SelectionLists::loadFromClipboard);
    add(MenuCommand::exportListingAsText,
        [](const PaneOutputModels &on) { ListingOutput::exportListing(on, ListingExport::Format::text); });
    add(MenuCommand::exportListingAsCsv,
        [](const PaneOutputModels &on) { ListingOutput::exportListing(on, ListingExport::Format::csv); });
    add(MenuCommand::printListing, ListingOutput::printListing);
    add(MenuCommand::undoRename, undoRename);
}

} // namespace corvane
