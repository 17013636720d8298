// The Selection menu: marking entries of the focused pane, moving between marked entries, the marked-only
// listing, and the "Keep a Selection" and "Copy as Text" submenus. Every row acts on the pane that has the
// focus when it is chosen.

#include "Corvane/Menus/MenuModels.h"
#include "Corvane/Menus/MenuTables.h"
#include "Corvane/Menus/SelectionLists.h"
#include "Corvane/Pane/PaneDisplay.h"
#include "Corvane/Pane/PaneMarks.h"
#include "Corvane/Pane/PaneSelection.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Pane/PaneViewState.h"

namespace corvane::MenuTables {

namespace {

using Row = MenuRow;
using Action = MenuAction;

// A call of `step` on the focused pane.
Action onFocusedPane(std::function<void(PaneModel &)> step)
{
    // The action owns `step` and looks up the focused pane on each run, so a row built once never
    // holds on to a particular pane.
    return Action::call(
        [step = std::move(step)](const MenuModels &models) { step(models.sides.focusedPane()); });
}

// Reads the same marks that SelectionLists::store copies, so "Store Selection" is off when there
// is nothing to store. The row that saves to a file uses it too, though saveToFile checks the
// marked names again for itself.
bool focusedPaneHasMarks(const MenuModels &models)
{
    return !models.sides.focusedPane().selection().cursor().marks.empty();
}

// Only the rows that need something from the pane carry a condition: storing and saving need
// marks, recalling needs a stored selection. Loading starts from a file or the clipboard, so those
// rows stay available without marks, and loadFromClipboard returns quietly when there is no text.
std::vector<MenuRow> keepSelectionRows()
{
    return {
        Row::command(text("Restore Previous Selection"), AppCommand::restoreSelection),
        Row::button(text("Store Selection"), std::nullopt, onFocusedPane(SelectionLists::store))
            .enabledOnlyWhen(focusedPaneHasMarks),
        Row::command(text("Recall Selection"), MenuCommand::recallSelection)
            .enabledOnlyWhen([](const MenuModels &models) {
                // Asks whether a selection has been stored at all, not whether its names are still
                // in the folder; recall reports the missing ones.
                return models.sides.focusedPane().marks().storedSelection().has_value();
            }),
        Row::separator(),
        Row::command(text("Save Selection to File…"), MenuCommand::saveSelectionToFile)
            .enabledOnlyWhen(focusedPaneHasMarks),
        Row::command(text("Load Selection from File…"), MenuCommand::loadSelectionFromFile),
        Row::command(text("Load Selection from Clipboard"), MenuCommand::loadSelectionFromClipboard),
    };
}

std::vector<MenuRow> copyAsTextRows()
{
    return {
        Row::command(text("Copy Names"), AppCommand::copyNames),
        Row::command(text("Copy Paths"), AppCommand::copyPaths),
        Row::command(text("Copy Details"), MenuCommand::copyDetails),
        Row::command(text("Copy Details with Headers"), MenuCommand::copyDetailsWithHeaders),
    };
}

} // namespace

// Only switching on is guarded. With the narrowing off and no marks, nothing happens; with it on
// and the last mark since removed, the call still goes through, so the full listing can be brought
// back.
void toggleShowsOnlyMarked(PaneModel &pane)
{
    // Narrowing the listing to nothing would leave an empty pane with no way to tell why: it does nothing.
    if (!pane.display().showsOnlyMarked() && pane.selection().cursor().marks.empty())
        return;
    pane.display().setShowsOnlyMarked(!pane.display().showsOnlyMarked());
    // Has to follow the switch, so that the cursor is checked against the listing as it now stands
    // rather than the one before.
    pane.selection().keepCursorValid({});
}

std::vector<MenuRow> selectionMenu()
{
    // Makes the action for the two mask rows. Choosing one only records the request in the focused
    // pane's view state; no entry is marked or unmarked here.
    const auto mask = [](PaneMaskRequest request) {
        return onFocusedPane([request](PaneModel &pane) { pane.viewState().setMaskRequest(request); });
    };
    // Rows without a command of their own are buttons that call the pane directly. Next and
    // previous share goToMarked, where true goes forward and false back.
    return {
        Row::command(text("Select All"), AppCommand::selectAll),
        Row::command(text("Deselect All"), AppCommand::deselectAll),
        Row::button(text("Invert Selection"), std::nullopt,
                    onFocusedPane([](PaneModel &pane) { pane.marks().invertSelection(); })),
        Row::button(text("Select by Mask…"), std::nullopt, mask(PaneMaskRequest::select)),
        Row::button(text("Deselect by Mask…"), std::nullopt, mask(PaneMaskRequest::deselect)),
        Row::command(text("Select Same Extension"), AppCommand::selectSameExtension),
        Row::command(text("Deselect Same Extension"), AppCommand::deselectSameExtension),
        Row::separator(),
        Row::command(text("Mark Item"), AppCommand::markItem),
        Row::command(text("Mark and Move Down"), AppCommand::markAndMoveDown),
        Row::button(text("Go to Next Marked"), std::nullopt,
                    onFocusedPane([](PaneModel &pane) { pane.marks().goToMarked(true); })),
        Row::button(text("Go to Previous Marked"), std::nullopt,
                    onFocusedPane([](PaneModel &pane) { pane.marks().goToMarked(false); })),
        Row::button(text("Show Only Marked"), std::nullopt, onFocusedPane(toggleShowsOnlyMarked))
            .titled(text("Show All Files"),
                    [](const MenuModels &models) {
                        // Reads the very flag that toggleShowsOnlyMarked flips, so the row is
                        // titled "Show All Files" just while choosing it would widen the listing
                        // again.
                        return models.sides.focusedPane().display().showsOnlyMarked();
                    }),
        Row::separator(),
        Row::submenu(text("Keep a Selection"), keepSelectionRows()),
        Row::submenu(text("Copy as Text"), copyAsTextRows()),
    };
}

} // namespace corvane::MenuTables
