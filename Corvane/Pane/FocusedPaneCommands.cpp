/*
 * Fills the command registry with closures that look up the focused pane or its tabs through the
 * shared PaneSides when they run, so a command registered once follows the focus. registerCommands
 * calls one function per group, and each adds its closures under the same owner. A step either
 * runs at once or is queued, in which case the pane or tabs are looked up only when the event loop
 * turns. Commands that can be on or off also register a condition that reads the focused pane. The
 * closures hold `this`, so the controller must still exist when one of them runs.
 */
#include "Corvane/Pane/FocusedPaneCommands.h"

#include "Corvane/Commands/CommandRegistry.h"
#include "Corvane/Pane/PaneDisplay.h"
#include "Corvane/Pane/PaneFlatView.h"
#include "Corvane/Pane/PaneMarks.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Pane/PaneSelection.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Pane/PaneSizes.h"
#include "Corvane/Pane/PaneTabsModel.h"

#include <QMetaObject>

namespace corvane {

namespace {

// Passed with every registration here, so that the registry sees one owner for all the groups.
constexpr const char *focusedPaneOwner = "focused pane";
using Request = PaneModel::Request;

// The setting is flipped first, so that sizes, marks and cursor are dealt with under the new one.
// The marks are replaced by an empty set: none carries over from what was shown before.
void toggleHiddenFiles(PaneModel &pane)
{
    pane.display().setShowsHiddenFiles(!pane.display().showsHiddenFiles());
    pane.sizes().measureAutomaticallyIfWanted();
    pane.marks().replaceMarks({});
    pane.selection().keepCursorValid({});
}

} // namespace

FocusedPaneCommands::FocusedPaneCommands(PaneSides &sides, QObject *parent) : QObject(parent), sides_(sides)
{}

bool FocusedPaneCommands::raiseOnThisComputer(PaneModel &pane, PaneModel::Request request)
{
    // Returns before anything is requested, so the caller can report the refusal without a prompt
    // opening as well.
    if (pane.isRemote())
        return false;
    pane.request(request);
    return true;
}

void FocusedPaneCommands::registerCommands(CommandRegistry &registry)
{
    registerPrompts(registry);
    registerMarks(registry);
    registerPlaces(registry);
    registerListing(registry);
    registerTabs(registry);
}

// Runs `step` on the focused pane as it is when the event loop next turns, not when the command was given.
template <typename Step> void FocusedPaneCommands::onFocusedPaneLater(Step step)
{
    // The focused pane is looked up inside the queued closure, not here: after "back" and a quick
    // switch of panes, the other pane goes back. `step` is copied because this function returns
    // before it runs. With `this` as the context object, Qt drops the call if the controller is
    // destroyed first.
    QMetaObject::invokeMethod(
        this, [this, step] { step(sides_.focusedPane()); }, Qt::QueuedConnection);
}

void FocusedPaneCommands::registerPrompts(CommandRegistry &registry)
{
    // The registry is captured by reference for use during this function only; the closure that is
    // stored takes `this` and the request by value, since it outlives both locals.
    const auto raise = [this, &registry](AppCommand command, Request request) {
        registry.add(command, focusedPaneOwner, [this, request] { sides_.focusedPane().request(request); });
    };
    raise(AppCommand::newFolder, Request::newFolder);
    raise(AppCommand::remove, Request::remove);
    raise(AppCommand::deletePermanently, Request::deletePermanently);
    raise(AppCommand::renameMany, Request::renameBatch);
    raise(AppCommand::rename, Request::rename);
    raise(AppCommand::changeAttributes, Request::attributes);
    raise(AppCommand::filter, Request::focusFilter);
    raise(AppCommand::editComment, Request::comment);
    // Registered apart from the others because it can be refused, and then has to say why.
    registry.add(AppCommand::newTextFile, focusedPaneOwner, [this] {
        if (!raiseOnThisComputer(sides_.focusedPane(), Request::newFile))
            emit refused(tr("A new file can only be made in a folder on this computer."));
    });
}

void FocusedPaneCommands::registerMarks(CommandRegistry &registry)
{
    // `step` is `auto` because every lambda passed below has a type of its own; the stored closure
    // keeps a copy.
    const auto onPane = [this, &registry](AppCommand command, auto step) {
        registry.add(command, focusedPaneOwner, [this, step] { step(sides_.focusedPane()); });
    };
    onPane(AppCommand::selectAll, [](PaneModel &pane) { pane.marks().selectAll(); });
    onPane(AppCommand::deselectAll, [](PaneModel &pane) { pane.marks().deselectAll(); });
    onPane(AppCommand::markAndMoveDown, [](PaneModel &pane) { pane.marks().markAndMoveDown(); });
    onPane(AppCommand::markItem, [](PaneModel &pane) { pane.marks().markItem(); });
    onPane(AppCommand::selectSameExtension, [](PaneModel &pane) { pane.marks().markSameExtension(true); });
    onPane(AppCommand::deselectSameExtension, [](PaneModel &pane) { pane.marks().markSameExtension(false); });
    onPane(AppCommand::restoreSelection, [](PaneModel &pane) { pane.marks().restoreSelection(); });
}

void FocusedPaneCommands::registerPlaces(CommandRegistry &registry)
{
    const auto later = [this, &registry](AppCommand command, auto step) {
        // The registered closure does nothing but queue the step, which keeps the choice of pane
        // open until the event loop turns.
        registry.add(command, focusedPaneOwner, [this, step] { onFocusedPaneLater(step); });
    };
    later(AppCommand::back, [](PaneModel &pane) { pane.navigation().goBack(); });
    later(AppCommand::forward, [](PaneModel &pane) { pane.navigation().goForward(); });
    later(AppCommand::enclosingFolder, [](PaneModel &pane) { pane.navigation().goToEnclosingFolder(); });
    later(AppCommand::goToRoot, [](PaneModel &pane) { pane.navigation().goToRoot(); });
    // FolderRefresh passes true here, to keep the old entries on screen until the new listing
    // arrives; a refresh by command passes false.
    later(AppCommand::refresh, [](PaneModel &pane) { pane.navigation().reload(false); });
    registry.add(AppCommand::branchView, focusedPaneOwner, [this] {
        PaneModel &pane = sides_.focusedPane();
        // A title is present while the pane shows a flat listing, so its presence decides between
        // leaving that listing and opening one. Leaving is queued like the other steps here;
        // showing the branch starts at once.
        if (pane.flat().title())
            onFocusedPaneLater([](PaneModel &focused) { focused.flat().leave(); });
        else
            pane.flat().showBranch();
    });
    // Tests the same title as the command above, so the state shown and what the command would do
    // next agree.
    registry.setOnWhen(AppCommand::branchView,
                       [this] { return sides_.focusedPane().flat().title().has_value(); });
}

void FocusedPaneCommands::registerListing(CommandRegistry &registry)
{
    const auto onPane = [this, &registry](AppCommand command, auto step) {
        registry.add(command, focusedPaneOwner, [this, step] { step(sides_.focusedPane()); });
    };
    onPane(AppCommand::calculateSizes, [](PaneModel &pane) { pane.sizes().calculate(false); });
    onPane(AppCommand::directoryTree, [](PaneModel &pane) { pane.toggleDirectoryTree(); });
    onPane(AppCommand::toggleHidden, toggleHiddenFiles);
    // Asked of the pane focused at the time of the question, so the state changes with the focus
    // and not only with the command.
    registry.setOnWhen(AppCommand::toggleHidden,
                       [this] { return sides_.focusedPane().display().showsHiddenFiles(); });
    registry.setOnWhen(AppCommand::directoryTree, [this] { return sides_.focusedPane().tree() != nullptr; });
    // Capturing `onPane` by reference is enough, as the helper is used only inside this function;
    // the key goes into the stored step by value.
    const auto sortBy = [&onPane](AppCommand command, PaneModel::SortKey key) {
        onPane(command, [key](PaneModel &pane) { pane.display().sortBy(key); });
    };
    sortBy(AppCommand::sortByName, PaneModel::SortKey::name);
    // The extension command sorts by the key called `kind`.
    sortBy(AppCommand::sortByExtension, PaneModel::SortKey::kind);
    sortBy(AppCommand::sortByDate, PaneModel::SortKey::date);
    sortBy(AppCommand::sortBySize, PaneModel::SortKey::size);
    sortBy(AppCommand::sortUnsorted, PaneModel::SortKey::unsorted);
    const auto viewAs = [&onPane](AppCommand command, PaneModel::ViewMode mode) {
        onPane(command, [mode](PaneModel &pane) { pane.display().setViewMode(mode); });
    };
    viewAs(AppCommand::briefView, PaneModel::ViewMode::brief);
    viewAs(AppCommand::fullView, PaneModel::ViewMode::full);
    viewAs(AppCommand::thumbnailsView, PaneModel::ViewMode::thumbnails);
}

void FocusedPaneCommands::registerTabs(CommandRegistry &registry)
{
    registry.add(AppCommand::newTab, focusedPaneOwner, [this] {
        // As a listing step: the side that has the focus when the event loop next turns gets the tab.
        QMetaObject::invokeMethod(
            this, [this] { sides_.focusedTabs().newTab(); }, Qt::QueuedConnection);
    });
    registry.add(AppCommand::closeTab, focusedPaneOwner, [this] {
        // Not queued: the index is read and used in one go, so it cannot go stale in between.
        PaneTabsModel &tabs = sides_.focusedTabs();
        tabs.closeTab(tabs.currentIndex());
    });
    registry.add(AppCommand::nextTab, focusedPaneOwner,
                 [this] { sides_.focusedTabs().selectAdjacentTab(1); });
    registry.add(AppCommand::previousTab, focusedPaneOwner,
                 [this] { sides_.focusedTabs().selectAdjacentTab(-1); });
    // Runs at once, so that steps already queued for the next turn of the event loop land on the
    // side that has just received the focus.
    registry.add(AppCommand::switchPane, focusedPaneOwner,
                 [this] { sides_.setFocusedPaneIsLeft(!sides_.focusedPaneIsLeft()); });
}

} // namespace corvane
