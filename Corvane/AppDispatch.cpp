// The command dispatcher: every command of the catalogue becomes one action here, on the focused pane, its
// side or the application. The dispatcher keeps no state; the work is done by the operations it calls.
//
// Every command has its case, so the compiler's exhaustiveness check sees a command added to the catalogue.

#include "Corvane/AppArchives.h"
#include "Corvane/AppMenus.h"
#include "Corvane/AppMessages.h"
#include "Corvane/AppModel.h"
#include "Corvane/AppPaneCommands.h"
#include "Corvane/Menus/MenuTables.h"
#include "Corvane/PaneSides.h"
#include "Corvane/PaneTabsModel.h"
#include "Corvane/Preferences.h"
#include "Corvane/Terminal/TerminalController.h"
#include "Corvane/WindowRequests.h"
#include "TransferCore/Profiles/ConnectionProfile.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>

namespace corvane {

namespace {

// The range from 48 to 160 is exactly seven steps of 16, so stepping up from the smallest size
// lands on the largest without a shortened last step.
constexpr double thumbnailStep = 16;
constexpr double smallestThumbnail = 48;
constexpr double largestThumbnail = 160;

// Runs `step` on the focused pane as it is when the event loop next turns, not when the command was given:
// a quick second command (a switch of panes, say) decides where a listing goes.
template <typename Step> void onFocusedPaneLater(AppModel &model, Step step)
{
    // With the model as the context object, Qt drops the queued call if the model is destroyed
    // first, so the captured reference is not used after its end. The step is copied into the call
    // and must not refer to locals of the caller.
    QMetaObject::invokeMethod(
        &model, [&model, step] { step(model.sides().focusedPane()); }, Qt::QueuedConnection);
}

// As onFocusedPaneLater, for the focused side's tabs.
template <typename Step> void onFocusedTabsLater(AppModel &model, Step step)
{
    // The side is looked up inside the queued call; taking its tabs out here would tie the step to
    // the side focused when the command was given.
    QMetaObject::invokeMethod(
        &model, [&model, step] { step(model.sides().focusedTabs()); }, Qt::QueuedConnection);
}

// The request counters a server pane does not take, with the notice that says why.
void raiseOnThisComputer(AppModel &model, PaneModel::Field counter, const QString &refusal)
{
    // Unlike the queued helpers this takes the pane focused now, so the request stays with the
    // pane the command was given on.
    PaneModel &pane = model.sides().focusedPane();
    if (pane.isRemote()) {
        // The counter stays as it was on this path, so whatever follows it sees no request and the
        // notice is the only effect.
        model.messages().setMessage(AppMessage::notice, refusal);
        return;
    }
    pane.addToCounter(counter);
}

// The setting is flipped before anything else, because the steps after it are meant for the
// listing as it will now be shown. The marks are then emptied, so none set under the old setting
// carries over to entries that may have gone out of sight, and the cursor is put right last, once
// the marks are settled.
void toggleHiddenFiles(PaneModel &pane)
{
    pane.setShowsHiddenFiles(!pane.showsHiddenFiles());
    pane.measureAutomaticallyIfWanted();
    pane.replaceMarks({});
    pane.keepCursorValid({});
}

void changeThumbnailSize(Preferences &preferences, double by)
{
    // The sum is clamped, not the step: 150 enlarged gives 166 and is stored as 160, and 48 made
    // smaller gives 32 and stays 48. A stored size outside the range comes back into it with
    // either command, as 200 made smaller gives 184 and then 160.
    preferences.setThumbnailSize(
        std::clamp(preferences.thumbnailSize() + by, smallestThumbnail, largestThumbnail));
}

// One command goes both ways, and a flat title on the pane is what tells that it is flat already.
// Leaving the flat view waits for the event loop like the other moves between folders, while
// showing the branch starts at once on the pane found here.
void branchView(AppModel &model)
{
    PaneModel &pane = model.sides().focusedPane();
    if (pane.flatTitle())
        onFocusedPaneLater(model, [](PaneModel &focused) { focused.leaveFlatView(); });
    else
        pane.showBranch();
}

void disconnectFocusedServer(AppModel &model)
{
    // The profile is copied out now, so the server disconnected is the one this pane was on when
    // the command was given, even if the focus moves before the queued call runs. That is the
    // opposite choice from onFocusedPaneLater, which would follow the focus to another server.
    const std::optional<ConnectionProfile> profile = model.sides().focusedPane().profile();
    if (!profile)
        return;
    QMetaObject::invokeMethod(
        &model, [&model, profile = *profile] { model.disconnect(profile); }, Qt::QueuedConnection);
}

void quitApplication()
{
    // Queued so that perform has returned before the application begins to quit.
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
}

} // namespace

// A command takes one of three ways: it acts at once, it is queued to act on whatever is focused
// at the next turn, or it raises a request for a view to answer. The switch has no default label,
// since one would silence the compiler's warning about a missing case.
void AppModel::perform(AppCommand command)
{
    using Counter = PaneModel::Field;
    // For the cases that act at once only. A queued step must not capture this reference, as the
    // pane's tab may be closed or the focus moved by the time it runs.
    PaneModel &pane = sides_->focusedPane();
    switch (command) {
    // Menus over the main window, and the desktop's services.
    case AppCommand::showMenu:
    case AppCommand::menuPanes:
        corvane::popUpMenu(*this, MenuTables::text("Panes"));
        break;
    case AppCommand::menuFile:
        corvane::popUpMenu(*this, MenuTables::text("File"));
        break;
    case AppCommand::menuView:
        corvane::popUpMenu(*this, MenuTables::text("View"));
        break;
    case AppCommand::menuHelp:
        corvane::popUpMenu(*this, MenuTables::text("Help"));
        break;
    case AppCommand::contextMenu:
        showContextMenu(*this);
        break;
    case AppCommand::services:
        showServicesMenu(*this, currentCommandOrigin());
        break;

    // The focused pane's entry and folder, without a transfer.
    case AppCommand::view:
        corvane::viewItem(*this);
        break;
    case AppCommand::showInLeftPane:
        // The folder goes to the other pane, which is the left one only while the right has the
        // focus. With the left pane focused already the command does nothing.
        if (!sides_->focusedPaneIsLeft())
            corvane::showFolderInOtherPane(*this);
        break;
    case AppCommand::showInRightPane:
        if (sides_->focusedPaneIsLeft())
            corvane::showFolderInOtherPane(*this);
        break;
    case AppCommand::openInNewTab:
        corvane::openInNewTab(*this);
        break;
    case AppCommand::createAlias:
        corvane::createAlias(*this);
        break;

    // Archives made, tested and unpacked.
    case AppCommand::testArchive:
        corvane::testArchive(*this);
        break;
    case AppCommand::pack:
    case AppCommand::packToOtherPane:
        corvane::pack(*this, command == AppCommand::packToOtherPane);
        break;
    case AppCommand::unpack:
    case AppCommand::unpackToOtherPane:
        corvane::unpack(*this, command == AppCommand::unpackToOtherPane);
        break;

    // The focused pane's file.
    case AppCommand::edit:
        // The result of editItem is handed on as the failure message whatever it holds, so its
        // return value must suit setMessage after a successful edit too.
        messages_->setMessage(AppMessage::operationFailure, editItem());
        break;
    case AppCommand::openItem:
        openItem();
        break;
    case AppCommand::preview:
        previewItem();
        break;

    // The file tools and comparisons over the panes.
    case AppCommand::checksums:
        showChecksums();
        break;
    case AppCommand::viewInternal:
        viewInternal();
        break;
    case AppCommand::compareDirectories:
        compareDirectories();
        break;
    case AppCommand::compareFilesByContent:
        compareFilesByContent();
        break;
    case AppCommand::synchronise:
        synchronise();
        break;

    // Between the panes and the clipboard.
    case AppCommand::copy:
        // Nothing is copied yet: this stages the transfer, and confirmPendingTransfer carries it
        // out. Without targets that have a path, nothing is staged.
        requestTransfer(TransferOperation::copy);
        break;
    case AppCommand::move:
        requestTransfer(TransferOperation::move);
        break;
    case AppCommand::clipboardCopy:
        copyToClipboard(TransferOperation::copy);
        break;
    case AppCommand::clipboardCut:
        // A cut is the clipboard copy with the move operation.
        copyToClipboard(TransferOperation::move);
        break;
    case AppCommand::clipboardPaste:
        paste();
        break;
    case AppCommand::copyNames:
        copyNamesOrPaths(true);
        break;
    case AppCommand::copyPaths:
        copyNamesOrPaths(false);
        break;

    // Prompts and sheets of the focused pane.
    case AppCommand::newFolder:
        // No prompt is opened from here. Each command adds to a counter on the pane, so the same
        // command given twice is two changes and not one flag set again.
        pane.addToCounter(Counter::newFolderRequest);
        break;
    case AppCommand::remove:
        pane.addToCounter(Counter::deleteRequest);
        break;
    case AppCommand::deletePermanently:
        pane.addToCounter(Counter::permanentDeleteRequest);
        break;
    case AppCommand::renameMany:
        pane.addToCounter(Counter::renameBatchRequest);
        break;
    case AppCommand::rename:
        pane.addToCounter(Counter::renameRequest);
        break;
    case AppCommand::changeAttributes:
        pane.addToCounter(Counter::attributeRequest);
        break;
    case AppCommand::filter:
        pane.addToCounter(Counter::filterFocusRequest);
        break;
    case AppCommand::editComment:
        pane.addToCounter(Counter::commentRequest);
        break;
    case AppCommand::newTextFile:
        raiseOnThisComputer(*this, Counter::newFileRequest,
                            tr("A new file can only be made in a folder on this computer."));
        break;
    case AppCommand::copyInPlace:
        raiseOnThisComputer(
            *this, Counter::copyHereRequest,
            tr("A copy beside the original can only be made in a folder on this computer. Copy to "
               "the other pane instead."));
        break;

    // Marks.
    case AppCommand::selectAll:
        pane.selectAll();
        break;
    case AppCommand::deselectAll:
        pane.deselectAll();
        break;
    case AppCommand::markAndMoveDown:
        pane.markAndMoveDown();
        break;
    case AppCommand::markItem:
        pane.markItem();
        break;
    case AppCommand::selectSameExtension:
        pane.markSameExtension(true);
        break;
    case AppCommand::deselectSameExtension:
        pane.markSameExtension(false);
        break;
    case AppCommand::restoreSelection:
        pane.restoreSelection();
        break;

    // Where the focused pane is.
    case AppCommand::back:
        // If Back and then a switch of panes are given within one turn, the switch acts at once
        // and goBack runs on the newly focused pane.
        onFocusedPaneLater(*this, [](PaneModel &focused) { focused.goBack(); });
        break;
    case AppCommand::forward:
        onFocusedPaneLater(*this, [](PaneModel &focused) { focused.goForward(); });
        break;
    case AppCommand::enclosingFolder:
        onFocusedPaneLater(*this, [](PaneModel &focused) { focused.goToEnclosingFolder(); });
        break;
    case AppCommand::goToRoot:
        onFocusedPaneLater(*this, [](PaneModel &focused) { focused.goToRoot(); });
        break;
    case AppCommand::refresh:
        onFocusedPaneLater(*this, [](PaneModel &focused) { focused.reload(false); });
        break;
    case AppCommand::branchView:
        branchView(*this);
        break;
    case AppCommand::calculateSizes:
        pane.calculateSizes(false);
        break;
    case AppCommand::directoryTree:
        pane.toggleDirectoryTree();
        break;
    case AppCommand::toggleHidden:
        toggleHiddenFiles(pane);
        break;

    // How the focused pane lists.
    case AppCommand::sortByName:
        pane.sortBy(PaneModel::SortKey::name);
        break;
    case AppCommand::sortByExtension:
        // The extension command sorts by the key named kind.
        pane.sortBy(PaneModel::SortKey::kind);
        break;
    case AppCommand::sortByDate:
        pane.sortBy(PaneModel::SortKey::date);
        break;
    case AppCommand::sortBySize:
        pane.sortBy(PaneModel::SortKey::size);
        break;
    case AppCommand::sortUnsorted:
        pane.sortBy(PaneModel::SortKey::unsorted);
        break;
    case AppCommand::briefView:
        pane.setViewMode(PaneModel::ViewMode::brief);
        break;
    case AppCommand::fullView:
        pane.setViewMode(PaneModel::ViewMode::full);
        break;
    case AppCommand::thumbnailsView:
        pane.setViewMode(PaneModel::ViewMode::thumbnails);
        break;
    case AppCommand::thumbnailsLarger:
        // The size is a preference and not a property of the pane, so the focused pane plays no
        // part, and the view mode is left as it is.
        changeThumbnailSize(preferences(), thumbnailStep);
        break;
    case AppCommand::thumbnailsSmaller:
        changeThumbnailSize(preferences(), -thumbnailStep);
        break;

    // Tabs and the two sides.
    case AppCommand::newTab:
        onFocusedTabsLater(*this, [](PaneTabsModel &tabs) { tabs.newTab(); });
        break;
    case AppCommand::closeTab:
        // Closing is immediate, unlike newTab, so the index and the tabs belong to the same side
        // and the same moment.
        sides_->focusedTabs().closeTab(sides_->focusedTabs().currentIndex());
        break;
    case AppCommand::nextTab:
        sides_->focusedTabs().selectAdjacentTab(1);
        break;
    case AppCommand::previousTab:
        sides_->focusedTabs().selectAdjacentTab(-1);
        break;
    case AppCommand::switchPane:
        // This must stay immediate, because the queued steps read the focus when they run.
        sides_->setFocusedPaneIsLeft(!sides_->focusedPaneIsLeft());
        break;
    case AppCommand::swapPanes:
        swapPanes();
        break;
    case AppCommand::equalizePanes:
        equalizePanes();
        break;
    case AppCommand::synchronisedBrowsing:
        setSynchronisedBrowsing(!synchronisedBrowsing());
        break;
    case AppCommand::togglePaneArrangement:
        preferences().setPanesAreStacked(!preferences().panesAreStacked());
        break;
    case AppCommand::fillWindow:
        requests_->setShowsOnlyFocusedPane(!requests_->showsOnlyFocusedPane());
        break;
    case AppCommand::quickView:
        requests_->setQuickViewActive(!requests_->quickViewActive());
        break;

    // The window's sheets and sidebar.
    case AppCommand::hotlist:
        // The dispatcher only ever raises this request; lowering it is left to whoever answers it.
        // While it is still raised, giving the command again sets the same value.
        requests_->setHotlistRequest(true);
        break;
    case AppCommand::findFiles:
        findFiles();
        break;
    case AppCommand::showKeyReference:
        requests_->setKeyReferenceRequest(true);
        break;
    case AppCommand::showDrives:
        requests_->setDrivesRequest(true);
        break;
    case AppCommand::connections:
        requests_->requestSidebarToggle();
        break;
    case AppCommand::newConnection:
        requests_->requestNewConnection();
        break;
    case AppCommand::disconnect:
        disconnectFocusedServer(*this);
        break;

    // The command line, the terminal and the application.
    case AppCommand::commandLine:
        corvane::showCommandLine(*this);
        break;
    case AppCommand::insertName:
        insertIntoCommandLine(*this, CommandLineInsertion::name);
        break;
    case AppCommand::insertPath:
        insertIntoCommandLine(*this, CommandLineInsertion::path);
        break;
    case AppCommand::insertFolder:
        insertIntoCommandLine(*this, CommandLineInsertion::folder);
        break;
    case AppCommand::openTerminal:
        terminals().openHere(sides_->focusedPane());
        break;
    case AppCommand::quit:
        quitApplication();
        break;
    }
}

} // namespace corvane
