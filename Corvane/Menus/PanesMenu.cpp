// The Panes menu: the clipboard, the two panes as a pair, going places, the focused pane's presentation, the
// arrangement of the panes, servers, the command line and the terminal; with its four submenus.

#include "Corvane/App/AppMenus.h"
#include "Corvane/App/AppPaneCommands.h"
#include "Corvane/App/PaneRefreshController.h"
#include "Corvane/App/ToolsController.h"
#include "Corvane/App/TransfersController.h"
#include "Corvane/App/WindowRequests.h"
#include "Corvane/Menus/MenuModels.h"
#include "Corvane/Menus/MenuTables.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Settings/Preferences.h"
#include "Corvane/Terminal/TerminalController.h"

#include <algorithm>

namespace corvane::MenuTables {

namespace {

using Row = MenuRow;
using Action = MenuAction;

// The focused pane's state, read when the menu shows.
MenuCondition focused(bool (*state)(const PaneModel &))
{
    return [state](const MenuModels &models) { return state(models.sides.focusedPane()); };
}

bool showsFlatListing(const PaneModel &pane)
{
    return pane.flatTitle().has_value();
}

std::vector<MenuRow> viewAsRows()
{
    const auto viewMode = [](PaneModel::ViewMode mode) {
        return Action::call(
            [mode](const MenuModels &models) { models.sides.focusedPane().setViewMode(mode); });
    };
    return {
        Row::button(text("Show Details"), AppCommand::fullView, viewMode(PaneModel::ViewMode::full)),
        Row::button(text("Show Names Only"), AppCommand::briefView, viewMode(PaneModel::ViewMode::brief)),
        Row::button(text("Show Thumbnails"), AppCommand::thumbnailsView,
                    viewMode(PaneModel::ViewMode::thumbnails)),
        Row::separator(),
        Row::button(text("Larger Thumbnails"), AppCommand::thumbnailsLarger,
                    Action::dispatch(AppCommand::thumbnailsLarger)),
        Row::button(text("Smaller Thumbnails"), AppCommand::thumbnailsSmaller,
                    Action::dispatch(AppCommand::thumbnailsSmaller)),
    };
}

std::vector<MenuRow> sortByRows()
{
    const auto sortBy = [](PaneModel::SortKey key) {
        return Action::call([key](const MenuModels &models) { models.sides.focusedPane().sortBy(key); });
    };
    return {
        Row::button(text("Sort by Name"), AppCommand::sortByName, sortBy(PaneModel::SortKey::name)),
        Row::button(text("Sort by Extension"), AppCommand::sortByExtension, sortBy(PaneModel::SortKey::kind)),
        Row::button(text("Sort by Date"), AppCommand::sortByDate, sortBy(PaneModel::SortKey::date)),
        Row::button(text("Sort by Size"), AppCommand::sortBySize, sortBy(PaneModel::SortKey::size)),
        Row::button(text("Do Not Sort"), AppCommand::sortUnsorted, sortBy(PaneModel::SortKey::unsorted)),
    };
}

std::vector<MenuRow> serversRows()
{
    const auto row = [](const char *title, AppCommand command) {
        return Row::button(text(title), command, Action::dispatch(command));
    };
    return {
        row("Show or Hide Servers", AppCommand::connections),
        row("New Server…", AppCommand::newConnection),
        row("Disconnect", AppCommand::disconnect),
    };
}

// The command line shows, and works in the focused pane's folder.
bool commandLineShownAndUsable(const MenuModels &models)
{
    return models.preferences.showsCommandLine() && commandLineIsAvailable(models.sides);
}

std::vector<MenuRow> commandLineRows()
{
    const auto insert = [](CommandLineInsertion kind) {
        return Action::call([kind](const MenuModels &models) { insertIntoCommandLine(models, kind); });
    };
    return {
        Row::button(text("Show Command Line"), AppCommand::commandLine, Action::call(showCommandLine))
            .titled(text("Focus Command Line"), commandLineShownAndUsable),
        Row::button(text("Hide Command Line"), std::nullopt, Action::call(hideCommandLine))
            .enabledOnlyWhen(commandLineShownAndUsable),
        Row::separator(),
        Row::button(text("Put Name in Command Line"), AppCommand::insertName,
                    insert(CommandLineInsertion::name)),
        Row::button(text("Put Full Path in Command Line"), AppCommand::insertPath,
                    insert(CommandLineInsertion::path)),
        Row::button(text("Put Folder in Command Line"), AppCommand::insertFolder,
                    Action::dispatch(AppCommand::insertFolder)),
    };
}

} // namespace

std::vector<MenuRow> panesMenu()
{
    return {
        Row::button(text("Copy"), AppCommand::clipboardCopy, Action::call([](const MenuModels &models) {
                        models.transfers.copyToClipboard(TransferOperation::copy);
                    })),
        Row::button(text("Cut"), AppCommand::clipboardCut, Action::call([](const MenuModels &models) {
                        models.transfers.copyToClipboard(TransferOperation::move);
                    })),
        Row::button(text("Paste"), AppCommand::clipboardPaste,
                    Action::call([](const MenuModels &models) { models.transfers.paste(); })),
        Row::separator(),
        Row::button(text("Switch Pane"), AppCommand::switchPane, Action::call([](const MenuModels &models) {
                        models.sides.setFocusedPaneIsLeft(!models.sides.focusedPaneIsLeft());
                    })),
        Row::button(text("Go to Queue and Back"), AppCommand::transferQueue,
                    Action::dispatch(AppCommand::transferQueue)),
        Row::button(text("Swap Panes"), AppCommand::swapPanes,
                    Action::call([](const MenuModels &models) { models.paneRefresh.swapPanes(); })),
        Row::button(text("Same Folder in Other Pane"), AppCommand::equalizePanes,
                    Action::call([](const MenuModels &models) { equalizePanes(models.sides); })),
        Row::button(text("Show in Left Pane"), AppCommand::showInLeftPane,
                    Action::dispatch(AppCommand::showInLeftPane)),
        Row::button(text("Show in Right Pane"), AppCommand::showInRightPane,
                    Action::dispatch(AppCommand::showInRightPane)),
        Row::toggle(
            text("Synchronised Browsing"), AppCommand::synchronisedBrowsing,
            [](const MenuModels &models) { return models.paneRefresh.synchronisedBrowsing(); },
            Action::call([](const MenuModels &models) {
                PaneRefreshController &refresh = models.paneRefresh;
                refresh.setSynchronisedBrowsing(!refresh.synchronisedBrowsing());
            })),
        Row::separator(),
        Row::button(text("Go to Folder…"), AppCommand::hotlist,
                    Action::flag([](const MenuModels &models) { models.requests.setHotlistRequest(true); })),
        Row::button(text("Volumes…"), AppCommand::showDrives,
                    Action::flag([](const MenuModels &models) { models.requests.setDrivesRequest(true); })),
        Row::button(text("Find Files…"), AppCommand::findFiles,
                    Action::call([](const MenuModels &models) { models.tools.findFiles(); })),
        Row::separator(),
        Row::submenu(text("View As"), viewAsRows()),
        Row::submenu(text("Sort By"), sortByRows()),
        Row::button(text("Show Hidden Files"), AppCommand::toggleHidden,
                    Action::dispatch(AppCommand::toggleHidden))
            .titled(text("Hide Hidden Files"),
                    focused([](const PaneModel &pane) { return pane.showsHiddenFiles(); })),
        Row::separator(),
        Row::button(
            text("Show Directory Tree"), AppCommand::directoryTree,
            Action::call([](const MenuModels &models) { models.sides.focusedPane().toggleDirectoryTree(); }))
            .titled(text("Hide Directory Tree"),
                    focused([](const PaneModel &pane) { return pane.tree() != nullptr; })),
        Row::button(text("Branch View"), AppCommand::branchView, Action::dispatch(AppCommand::branchView))
            .titled(text("Leave Branch View"), focused(showsFlatListing)),
        Row::button(text("Leave Branch View"), std::nullopt, Action::task([](const MenuModels &models) {
                        models.sides.focusedPane().leaveFlatView();
                    }))
            .enabledOnlyWhen(focused(showsFlatListing)),
        Row::button(text("Quick View in Other Pane"), AppCommand::quickView,
                    Action::call([](const MenuModels &models) {
                        models.requests.setQuickViewActive(!models.requests.quickViewActive());
                    }))
            .titled(text("Close Quick View"),
                    [](const MenuModels &models) { return models.requests.quickViewActive(); }),
        Row::button(text("One Above the Other"), AppCommand::togglePaneArrangement,
                    Action::call([](const MenuModels &models) {
                        models.preferences.setPanesAreStacked(!models.preferences.panesAreStacked());
                    }))
            .titled(text("Side by Side"),
                    [](const MenuModels &models) { return models.preferences.panesAreStacked(); }),
        Row::button(text("Fill the Window"), AppCommand::fillWindow,
                    Action::call([](const MenuModels &models) {
                        models.requests.setShowsOnlyFocusedPane(!models.requests.showsOnlyFocusedPane());
                    }))
            .titled(text("Show Both Panes"),
                    [](const MenuModels &models) { return models.requests.showsOnlyFocusedPane(); }),
        Row::separator(),
        Row::submenu(text("Servers"), serversRows()),
        Row::submenu(text("Command Line"), commandLineRows()),
        Row::button(text("Open Terminal Here"), AppCommand::openTerminal,
                    Action::call([](const MenuModels &models) {
                        models.terminals.openHere(models.sides.focusedPane());
                    })),
        Row::separator(),
        Row::button(text("Open Menu"), AppCommand::showMenu, Action::dispatch(AppCommand::showMenu)),
        Row::button(text("Context Menu"), AppCommand::contextMenu, Action::call(showContextMenu)),
    };
}

} // namespace corvane::MenuTables
