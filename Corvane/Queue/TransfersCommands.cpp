/*
 * Binds the application's commands to the controller's methods and carries out the command that
 * copies the focused pane's targets beside themselves. Each handler captures `this` alone and the
 * focused pane is looked up when the command runs, so a command acts on the pane focused at that
 * moment. No handler may run once the controller is gone.
 */
#include "Corvane/Queue/TransfersController.h"

#include "Corvane/Commands/CommandRegistry.h"
#include "Corvane/Pane/FocusedPaneCommands.h"
#include "Corvane/Pane/PaneSelection.h"
#include "Corvane/Pane/PaneSides.h"

namespace corvane {

void TransfersController::registerCommands(CommandRegistry &registry)
{
    constexpr const char *owner = "transfers";
    registry.add(AppCommand::copy, owner, [this] { requestTransfer(TransferOperation::copy); });
    registry.add(AppCommand::move, owner, [this] { requestTransfer(TransferOperation::move); });
    registry.add(AppCommand::clipboardCopy, owner, [this] { copyToClipboard(TransferOperation::copy); });
    registry.add(AppCommand::clipboardCut, owner, [this] { copyToClipboard(TransferOperation::move); });
    // The returned future is dropped, which does not stop the paste; refusals still reach the user
    // through said().
    registry.add(AppCommand::clipboardPaste, owner, [this] { paste(); });
    registry.add(AppCommand::copyNames, owner, [this] { copyNamesOrPaths(CopiedText::names); });
    registry.add(AppCommand::copyPaths, owner, [this] { copyNamesOrPaths(CopiedText::paths); });
    registry.add(AppCommand::copyInPlace, owner, [this] { copyInPlace(); });
    registry.add(MenuCommand::copyDetails, owner, [this] { copyDetails(HeaderLine::left); });
    registry.add(MenuCommand::copyDetailsWithHeaders, owner, [this] { copyDetails(HeaderLine::included); });
}

void TransfersController::copyInPlace()
{
    const QString refusal = tr("A copy beside the original can only be made in a folder on this computer. "
                               "Copy to the other pane instead.");
    PaneModel &pane = sides_.focusedPane();
    // No target at all takes this road too, so the code after this block deals with several
    // targets only.
    if (!pane.selection().hasTargets() || pane.selection().hasSingleTarget()) {
        if (!FocusedPaneCommands::raiseOnThisComputer(pane, PaneModel::Request::copyHere))
            emit said(AppMessage::notice, refusal);
        return;
    }
    if (!isOnLocalDisk(pane)) {
        emit said(AppMessage::notice, refusal);
        return;
    }
    // The folder passed is the pane's present one, so the check in duplicateInFolder that the pane
    // has not moved passes here.
    duplicateInFolder(pane.selection().targetPaths(), pane, pane.location());
}

} // namespace corvane
