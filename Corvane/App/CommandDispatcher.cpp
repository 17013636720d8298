#include "Corvane/App/CommandDispatcher.h"

#include "Corvane/App/AppMenus.h"
#include "Corvane/App/AppMessages.h"
#include "Corvane/App/AppModel.h"
#include "Corvane/App/AppPaneCommands.h"
#include "Corvane/App/EditOpenController.h"
#include "Corvane/App/PaneRefreshController.h"
#include "Corvane/App/ServersController.h"
#include "Corvane/App/ToolsController.h"
#include "Corvane/App/TransfersController.h"
#include "Corvane/App/WindowRequests.h"
#include "Corvane/Archives/ArchivesController.h"
#include "Corvane/Menus/MenuTables.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Pane/PaneTabsModel.h"
#include "Corvane/Settings/Preferences.h"
#include "Corvane/Sync/SyncController.h"
#include "Corvane/Terminal/TerminalController.h"
#include "TransferCore/Profiles/ConnectionProfile.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>

namespace corvane {

namespace {

constexpr double thumbnailStep = 16;
constexpr double smallestThumbnail = 48;
constexpr double largestThumbnail = 160;

// Runs `step` on the focused pane as it is when the event loop next turns, not when the command was given:
// a quick second command (a switch of panes, say) decides where a listing goes.
template <typename Step> void onFocusedPaneLater(AppModel &model, Step step)
{
    QMetaObject::invokeMethod(
        &model, [&model, step] { step(model.sides().focusedPane()); }, Qt::QueuedConnection);
}

// As onFocusedPaneLater, for the focused side's tabs.
template <typename Step> void onFocusedTabsLater(AppModel &model, Step step)
{
    QMetaObject::invokeMethod(
        &model, [&model, step] { step(model.sides().focusedTabs()); }, Qt::QueuedConnection);
}

// The request counters a server pane does not take, with the notice that says why.
void raiseOnThisComputer(AppModel &model, PaneModel::Field counter, const QString &refusal)
{
    PaneModel &pane = model.sides().focusedPane();
    if (pane.isRemote()) {
        model.messages().setMessage(AppMessage::notice, refusal);
        return;
    }
    pane.addToCounter(counter);
}

// Copy here under another name: one entry gets the name sheet; several are each copied beside themselves
// under the first free name ("<name> 2.<extension>"), as a copy onto the folder it comes from is.
void copyInPlace(AppModel &model, const QString &refusal)
{
    PaneModel &pane = model.sides().focusedPane();
    if (!pane.hasTargets() || pane.hasSingleTarget()) {
        raiseOnThisComputer(model, PaneModel::Field::copyHereRequest, refusal);
        return;
    }
    if (pane.isRemote() || pane.beforeArchive()) {
        model.messages().setMessage(AppMessage::notice, refusal);
        return;
    }
    model.transfers().duplicateInFolder(pane.targetPaths(), pane, pane.location());
}

void toggleHiddenFiles(PaneModel &pane)
{
    pane.setShowsHiddenFiles(!pane.showsHiddenFiles());
    pane.measureAutomaticallyIfWanted();
    pane.replaceMarks({});
    pane.keepCursorValid({});
}

void changeThumbnailSize(Preferences &preferences, double by)
{
    preferences.setThumbnailSize(
        std::clamp(preferences.thumbnailSize() + by, smallestThumbnail, largestThumbnail));
}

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
    const std::optional<ConnectionProfile> profile = model.sides().focusedPane().profile();
    if (!profile)
        return;
    QMetaObject::invokeMethod(
        &model, [&model, profile = *profile] { model.servers().disconnect(profile); }, Qt::QueuedConnection);
}

void quitApplication()
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
}

} // namespace

CommandDispatcher::CommandDispatcher(AppModel &model) : QObject(&model), model_(model) {}

void CommandDispatcher::perform(AppCommand command)
{
    using Counter = PaneModel::Field;
    PaneModel &pane = model_.sides().focusedPane();
    switch (command) {
    // Menus over the main window, and the desktop's services.
    case AppCommand::showMenu:
    case AppCommand::menuPanes:
        corvane::popUpMenu(model_, MenuTables::text("Panes"));
        break;
    case AppCommand::menuFile:
        corvane::popUpMenu(model_, MenuTables::text("File"));
        break;
    case AppCommand::menuView:
        corvane::popUpMenu(model_, MenuTables::text("View"));
        break;
    case AppCommand::menuHelp:
        corvane::popUpMenu(model_, MenuTables::text("Help"));
        break;
    case AppCommand::contextMenu:
        showContextMenu(menuModels(model_));
        break;
    case AppCommand::services:
        showServicesMenu(model_, currentCommandOrigin());
        break;

    // The focused pane's entry and folder, without a transfer.
    case AppCommand::view:
        corvane::viewItem(menuModels(model_));
        break;
    case AppCommand::showInLeftPane:
        if (!model_.sides().focusedPaneIsLeft())
            corvane::showFolderInOtherPane(menuModels(model_));
        break;
    case AppCommand::showInRightPane:
        if (model_.sides().focusedPaneIsLeft())
            corvane::showFolderInOtherPane(menuModels(model_));
        break;
    case AppCommand::openInNewTab:
        corvane::openInNewTab(menuModels(model_));
        break;
    case AppCommand::createAlias:
        corvane::createAlias(menuModels(model_));
        break;

    // Archives made, tested and unpacked.
    case AppCommand::testArchive:
        model_.archives().testArchive();
        break;
    case AppCommand::pack:
    case AppCommand::packToOtherPane:
        model_.archives().pack(command == AppCommand::packToOtherPane);
        break;
    case AppCommand::unpack:
    case AppCommand::unpackToOtherPane:
        model_.archives().unpack(command == AppCommand::unpackToOtherPane);
        break;

    // The focused pane's file.
    case AppCommand::edit:
        model_.messages().setMessage(AppMessage::operationFailure, model_.editOpen().editItem());
        break;
    case AppCommand::openItem:
        model_.editOpen().openItem();
        break;
    case AppCommand::preview:
        model_.editOpen().previewItem();
        break;

    // The file tools and comparisons over the panes.
    case AppCommand::checksums:
        model_.tools().showChecksums();
        break;
    case AppCommand::viewInternal:
        model_.tools().viewInternal();
        break;
    case AppCommand::compareDirectories:
        model_.tools().compareDirectories();
        break;
    case AppCommand::compareFilesByContent:
        model_.tools().compareFilesByContent();
        break;
    case AppCommand::synchronise:
        model_.sync().synchronise();
        break;

    // Between the panes and the clipboard.
    case AppCommand::copy:
        model_.transfers().requestTransfer(TransferOperation::copy);
        break;
    case AppCommand::move:
        model_.transfers().requestTransfer(TransferOperation::move);
        break;
    case AppCommand::clipboardCopy:
        model_.transfers().copyToClipboard(TransferOperation::copy);
        break;
    case AppCommand::clipboardCut:
        model_.transfers().copyToClipboard(TransferOperation::move);
        break;
    case AppCommand::clipboardPaste:
        model_.transfers().paste();
        break;
    case AppCommand::copyNames:
        model_.transfers().copyNamesOrPaths(TransfersController::CopiedText::names);
        break;
    case AppCommand::copyPaths:
        model_.transfers().copyNamesOrPaths(TransfersController::CopiedText::paths);
        break;

    // Prompts and sheets of the focused pane.
    case AppCommand::newFolder:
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
        raiseOnThisComputer(model_, Counter::newFileRequest,
                            tr("A new file can only be made in a folder on this computer."));
        break;
    case AppCommand::copyInPlace:
        copyInPlace(model_, tr("A copy beside the original can only be made in a folder on this computer. "
                               "Copy to the other pane instead."));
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
        onFocusedPaneLater(model_, [](PaneModel &focused) { focused.goBack(); });
        break;
    case AppCommand::forward:
        onFocusedPaneLater(model_, [](PaneModel &focused) { focused.goForward(); });
        break;
    case AppCommand::enclosingFolder:
        onFocusedPaneLater(model_, [](PaneModel &focused) { focused.goToEnclosingFolder(); });
        break;
    case AppCommand::goToRoot:
        onFocusedPaneLater(model_, [](PaneModel &focused) { focused.goToRoot(); });
        break;
    case AppCommand::refresh:
        onFocusedPaneLater(model_, [](PaneModel &focused) { focused.reload(false); });
        break;
    case AppCommand::branchView:
        branchView(model_);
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
        changeThumbnailSize(model_.preferences(), thumbnailStep);
        break;
    case AppCommand::thumbnailsSmaller:
        changeThumbnailSize(model_.preferences(), -thumbnailStep);
        break;

    // Tabs and the two sides.
    case AppCommand::newTab:
        onFocusedTabsLater(model_, [](PaneTabsModel &tabs) { tabs.newTab(); });
        break;
    case AppCommand::closeTab:
        model_.sides().focusedTabs().closeTab(model_.sides().focusedTabs().currentIndex());
        break;
    case AppCommand::nextTab:
        model_.sides().focusedTabs().selectAdjacentTab(1);
        break;
    case AppCommand::previousTab:
        model_.sides().focusedTabs().selectAdjacentTab(-1);
        break;
    case AppCommand::switchPane:
        model_.sides().setFocusedPaneIsLeft(!model_.sides().focusedPaneIsLeft());
        break;
    case AppCommand::swapPanes:
        model_.paneRefresh().swapPanes();
        break;
    case AppCommand::equalizePanes:
        equalizePanes(model_.sides());
        break;
    case AppCommand::synchronisedBrowsing:
        model_.paneRefresh().setSynchronisedBrowsing(!model_.paneRefresh().synchronisedBrowsing());
        break;
    case AppCommand::togglePaneArrangement:
        model_.preferences().setPanesAreStacked(!model_.preferences().panesAreStacked());
        break;
    case AppCommand::fillWindow:
        model_.requests().setShowsOnlyFocusedPane(!model_.requests().showsOnlyFocusedPane());
        break;
    case AppCommand::quickView:
        model_.requests().setQuickViewActive(!model_.requests().quickViewActive());
        break;

    // The window's sheets and sidebar.
    case AppCommand::hotlist:
        model_.requests().setHotlistRequest(true);
        break;
    case AppCommand::findFiles:
        model_.tools().findFiles();
        break;
    case AppCommand::showKeyReference:
        model_.requests().setKeyReferenceRequest(true);
        break;
    case AppCommand::showDrives:
        model_.requests().setDrivesRequest(true);
        break;
    case AppCommand::connections:
        model_.requests().requestSidebarToggle();
        break;
    case AppCommand::transferQueue:
        model_.requests().requestQueueKeyboard();
        break;
    case AppCommand::newConnection:
        model_.requests().requestNewConnection();
        break;
    case AppCommand::disconnect:
        disconnectFocusedServer(model_);
        break;

    // The command line, the terminal and the application.
    case AppCommand::commandLine:
        corvane::showCommandLine(menuModels(model_));
        break;
    case AppCommand::insertName:
        insertIntoCommandLine(menuModels(model_), CommandLineInsertion::name);
        break;
    case AppCommand::insertPath:
        insertIntoCommandLine(menuModels(model_), CommandLineInsertion::path);
        break;
    case AppCommand::insertFolder:
        insertIntoCommandLine(menuModels(model_), CommandLineInsertion::folder);
        break;
    case AppCommand::openTerminal:
        model_.terminals().openHere(model_.sides().focusedPane());
        break;
    case AppCommand::quit:
        quitApplication();
        break;
    }
}

} // namespace corvane
