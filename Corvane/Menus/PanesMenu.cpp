// The Panes menu: the clipboard, the two panes as a pair, going places, the focused pane's presentation, the
// arrangement of the panes, servers, the command line and the terminal; with its four submenus.

#include "Corvane/Commands/CommandRegistry.h"
#include "Corvane/Menus/MenuModels.h"
#include "Corvane/Menus/MenuTables.h"
#include "Corvane/Pane/PaneFlatView.h"
#include "Corvane/Pane/PaneSides.h"

#include <algorithm>

namespace corvane::MenuTables {

namespace {

using Row = MenuRow;
using Action = MenuAction;

// Whether `command` is on, as its owner says; read when the menu shows.
MenuCondition isOn(AppCommand command)
{
    // The command is captured by value, so the condition can outlive this call. Each evaluation
    // asks the command registry again, so a row built once still follows a state that changes
    // later.
    return [command](const MenuModels &models) { return models.commands.isOn(command); };
}

// The first three rows pick a presentation and the last two change the thumbnail size. The rows
// only name commands and carry no action or condition of their own, so what a row does is changed
// at its command, not here.
std::vector<MenuRow> viewAsRows()
{
    return {
        Row::command(text("Show Details"), AppCommand::fullView),
        Row::command(text("Show Names Only"), AppCommand::briefView),
        Row::command(text("Show Thumbnails"), AppCommand::thumbnailsView),
        Row::separator(),
        Row::command(text("Larger Thumbnails"), AppCommand::thumbnailsLarger),
        Row::command(text("Smaller Thumbnails"), AppCommand::thumbnailsSmaller),
    };
}

// One row for each sort key, then one for no sorting, which is a command of its own rather than a
// second choice of another row. No row here changes its title with the order in force.
std::vector<MenuRow> sortByRows()
{
    return {
        Row::command(text("Sort by Name"), AppCommand::sortByName),
        Row::command(text("Sort by Extension"), AppCommand::sortByExtension),
        Row::command(text("Sort by Date"), AppCommand::sortByDate),
        Row::command(text("Sort by Size"), AppCommand::sortBySize),
        Row::command(text("Do Not Sort"), AppCommand::sortUnsorted),
    };
}

// Nothing here depends on a connection: the rows have neither conditions nor second titles, so
// this table offers the same three at any time.
std::vector<MenuRow> serversRows()
{
    return {
        Row::command(text("Show or Hide Servers"), AppCommand::connections),
        Row::command(text("New Server…"), AppCommand::newConnection),
        Row::command(text("Disconnect"), AppCommand::disconnect),
    };
}

// The first two rows follow one state, that of AppCommand::commandLine, and must keep doing so or
// they would contradict each other. While it is off, the first reads "Show Command Line" and the
// hiding row is disabled; while it is on, the first reads "Focus Command Line" and the hiding row
// can be chosen. Hiding is a MenuCommand of its own, although its condition asks about the
// AppCommand.
std::vector<MenuRow> commandLineRows()
{
    return {
        // On while the command line shows and works in the focused pane's folder.
        Row::command(text("Show Command Line"), AppCommand::commandLine)
            .titledWhileOn(text("Focus Command Line")),
        Row::command(text("Hide Command Line"), MenuCommand::hideCommandLine)
            .enabledOnlyWhen(isOn(AppCommand::commandLine)),
        Row::separator(),
        Row::command(text("Put Name in Command Line"), AppCommand::insertName),
        Row::command(text("Put Full Path in Command Line"), AppCommand::insertPath),
        Row::command(text("Put Folder in Command Line"), AppCommand::insertFolder),
    };
}

} // namespace

// The rows come in the order they are listed, and the four submenus are built by the helpers above
// during this call. No models are passed in, so whatever varies with the panes has to sit in a
// condition, a second title or an action, each of which is handed the models or asks for the state
// later.
std::vector<MenuRow> panesMenu()
{
    // A row with titledWhileOn stays one command under two titles: "Show Hidden Files" reads "Hide
    // Hidden Files" while its command is on. The row for synchronised browsing is a toggle instead
    // and keeps a single title. The button that leaves the branch view looks up the focused pane
    // inside its task, not when the table is built.
    return {
        Row::command(text("Copy"), AppCommand::clipboardCopy),
        Row::command(text("Cut"), AppCommand::clipboardCut),
        Row::command(text("Paste"), AppCommand::clipboardPaste),
        Row::separator(),
        Row::command(text("Switch Pane"), AppCommand::switchPane),
        Row::command(text("Go to Queue and Back"), AppCommand::transferQueue),
        Row::command(text("Swap Panes"), AppCommand::swapPanes),
        Row::command(text("Same Folder in Other Pane"), AppCommand::equalizePanes),
        Row::command(text("Show in Left Pane"), AppCommand::showInLeftPane),
        Row::command(text("Show in Right Pane"), AppCommand::showInRightPane),
        Row::commandToggle(text("Synchronised Browsing"), AppCommand::synchronisedBrowsing),
        Row::separator(),
        Row::command(text("Go to Folder…"), AppCommand::hotlist),
        Row::command(text("Volumes…"), AppCommand::showDrives),
        Row::command(text("Find Files…"), AppCommand::findFiles),
        Row::separator(),
        Row::submenu(text("View As"), viewAsRows()),
        Row::submenu(text("Sort By"), sortByRows()),
        Row::command(text("Show Hidden Files"), AppCommand::toggleHidden)
            .titledWhileOn(text("Hide Hidden Files")),
        Row::separator(),
        Row::command(text("Show Directory Tree"), AppCommand::directoryTree)
            .titledWhileOn(text("Hide Directory Tree")),
        Row::command(text("Branch View"), AppCommand::branchView).titledWhileOn(text("Leave Branch View")),
        Row::button(text("Leave Branch View"), std::nullopt,
                    Action::task([](const MenuModels &models) { models.sides.focusedPane().flat().leave(); }))
            .enabledOnlyWhen(isOn(AppCommand::branchView)),
        Row::command(text("Quick View in Other Pane"), AppCommand::quickView)
            .titledWhileOn(text("Close Quick View")),
        Row::command(text("One Above the Other"), AppCommand::togglePaneArrangement)
            .titledWhileOn(text("Side by Side")),
        Row::command(text("Fill the Window"), AppCommand::fillWindow).titledWhileOn(text("Show Both Panes")),
        Row::separator(),
        Row::submenu(text("Servers"), serversRows()),
        Row::submenu(text("Command Line"), commandLineRows()),
        Row::command(text("Open Terminal Here"), AppCommand::openTerminal),
        Row::separator(),
        Row::command(text("Open Menu"), AppCommand::showMenu),
        Row::command(text("Context Menu"), AppCommand::contextMenu),
    };
}

} // namespace corvane::MenuTables
