// The Tools menu: comparisons, synchronisation, checksums and the viewer; folder sizes; renaming many
// entries and its undo, attributes, comments, aliases and services; the "Archive" and "Export Listing"
// submenus and printing. Rows act on the pane that has the focus when they are chosen.

#include "Corvane/Menus/MenuModels.h"
#include "Corvane/Menus/MenuTables.h"
#include "Corvane/Pane/PaneOperations.h"
#include "Corvane/Pane/PaneSelection.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Pane/PaneSizes.h"

namespace corvane::MenuTables {

namespace {

using Row = MenuRow;
using Action = MenuAction;

// Shared by "Split…" and "Join Parts", so both go on and off together. The selection itself
// decides what counts as a single target.
bool focusedPaneHasSingleTarget(const MenuModels &models)
{
    return models.sides.focusedPane().selection().hasSingleTarget();
}

// These rows have no conditions. The two that compare directories are separate commands, the one
// by content being a MenuCommand, so neither is a mode of the other.
std::vector<MenuRow> compareRows()
{
    return {
        Row::command(text("Compare Directories"), AppCommand::compareDirectories),
        Row::command(text("Compare Directories by Content"), MenuCommand::compareDirectoriesByContent),
        Row::command(text("Compare Files by Content"), AppCommand::compareFilesByContent),
    };
}

// Packing, extracting and testing are plain commands without a condition here, while splitting and
// joining are offered only for a single target. Splitting is not a command at all: it puts a
// request to the pane, whereas joining goes through MenuCommand::joinParts.
std::vector<MenuRow> archiveRows()
{
    return {
        Row::command(text("Compress to ZIP"), AppCommand::pack),
        Row::command(text("Compress to ZIP in Other Pane"), AppCommand::packToOtherPane),
        Row::command(text("Extract Here"), AppCommand::unpack),
        Row::command(text("Extract to Other Pane"), AppCommand::unpackToOtherPane),
        Row::command(text("Test Archive"), AppCommand::testArchive),
        Row::separator(),
        Row::button(text("Split…"), std::nullopt, Action::paneRequest(PaneModel::Request::split))
            .enabledOnlyWhen(focusedPaneHasSingleTarget),
        Row::command(text("Join Parts"), MenuCommand::joinParts).enabledOnlyWhen(focusedPaneHasSingleTarget),
    };
}

// Both commands end in ListingOutput::exportListing and differ only in the format passed, as
// registerPaneOutputCommands sets them up. A further format needs a row here and a registration
// there.
std::vector<MenuRow> exportListingRows()
{
    return {
        Row::command(text("Export Listing as Text…"), MenuCommand::exportListingAsText),
        Row::command(text("Export Listing as CSV…"), MenuCommand::exportListingAsCsv),
    };
}

// Stops measuring in the focused pane, and keeps automatic measuring from starting there again.
void stopMeasuring(const MenuModels &models)
{
    // The pane is looked up once, so the stop and the flag are sure to reach the same one.
    PaneModel &pane = models.sides.focusedPane();
    pane.sizes().stopMeasuring();
    // Ending the current run alone would not hold back the next automatic one. This function only
    // ever sets the flag and does not clear it.
    pane.sizes().setAutomaticSizesStopped(true);
}

} // namespace

// Conditions are attached only where a row depends on the focused pane's state: stopping needs a
// measurement under way, and undoing needs a rename to undo. Each condition looks the pane up
// afresh, so the same table serves whichever pane has the focus.
std::vector<MenuRow> toolsMenu()
{
    return {
        Row::submenu(text("Compare"), compareRows()),
        Row::command(text("Synchronise Folders…"), AppCommand::synchronise),
        Row::command(text("Checksums…"), AppCommand::checksums),
        Row::command(text("View in Corvane"), AppCommand::viewInternal),
        Row::separator(),
        Row::command(text("Calculate Folder Sizes"), AppCommand::calculateSizes),
        Row::button(text("Stop Measuring"), std::nullopt, Action::call(stopMeasuring))
            .enabledOnlyWhen(
                [](const MenuModels &models) { return models.sides.focusedPane().sizes().isMeasuring(); }),
        Row::separator(),
        Row::command(text("Rename Many…"), AppCommand::renameMany),
        Row::command(text("Undo Rename"), MenuCommand::undoRename)
            .enabledOnlyWhen([](const MenuModels &models) {
                // An empty batch means there is nothing to undo, which turns the row off. The undo
                // itself looks up the focused pane again on a later turn of the event loop, so
                // this condition does not bind it to the pane checked here.
                return !models.sides.focusedPane().operations().lastRenameBatch().empty();
            }),
        Row::command(text("Change Attributes…"), AppCommand::changeAttributes),
        Row::command(text("Edit Comment…"), AppCommand::editComment),
        Row::command(text("Create Symbolic Link"), AppCommand::createSymbolicLink),
        Row::command(text("Send To…"), AppCommand::sendTo),
        Row::separator(),
        Row::submenu(text("Archive"), archiveRows()),
        Row::submenu(text("Export Listing"), exportListingRows()),
        Row::command(text("Print Listing…"), MenuCommand::printListing),
    };
}

} // namespace corvane::MenuTables
