#pragma once

// The commands of the focused pane that transfer nothing: the folder shown in the other pane, View, a folder
// in a new tab, symbolic links, and the command line (showing it, putting words into it, submitting it,
// hiding it).
//
// Each checks on the GUI thread what the focused pane shows and returns at once; the steps that list run on
// the next turn of the event loop and the disk work on the background helper, so nothing here waits on the
// disk. A future finishes on the GUI thread once what the command started is done (tests wait on it; the
// commands need not). GUI thread only.

#include <QFuture>
#include <QObject>
#include <QString>

#include <optional>
#include <string>

namespace corvane {

class AppMessages;
class CommandLineModel;
class CommandRegistry;
class PanePlacesController;
class PaneRefreshController;
class PaneSides;
class Preferences;
class ToolsController;
class TransfersController;

// What the pane commands reach, given by reference. They must outlive every call and every command
// registered with them.
struct PaneCommandModels {
    // What the steps that run later belong to: once it has gone, they do nothing.
    QObject &owner;
    PaneSides &sides;
    AppMessages &messages;
    Preferences &preferences;
    CommandLineModel &commandLine;
    TransfersController &transfers;
    ToolsController &tools;
    PaneRefreshController &paneRefresh;
    PanePlacesController &panePlaces;
};

// Registers View, the folder in the other pane or a new tab, Create Symbolic Link and the command line's
// commands, owned as "pane commands". What `models` refers to outlives the registry.
void registerPaneCommands(CommandRegistry &registry, const PaneCommandModels &models);

// Why the other pane cannot open a folder of the focused pane, as the notice says it ("The other pane shows
// the server “web”, and this folder is on this computer. …"); none when both panes show one place: this
// computer, or the same server reached through the same saved server.
std::optional<QString> otherPaneRefusal(const PaneSides &sides);

// Same Folder in Other Pane: the other pane goes to the focused pane's folder when both show one place;
// nothing otherwise (its command says otherPaneRefusal).
QFuture<void> equalizePanes(PaneSides &sides);

// The other pane opens the focused pane's targeted folder (its folder when the target is no folder), on the
// next turn of the event loop, when both panes show one place; otherwise the notice says otherPaneRefusal.
QFuture<void> showFolderInOtherPane(const PaneCommandModels &models);

// View: a folder under the cursor is measured (as the user asked, not automatically); anything else opens
// in the viewer (ToolsController::viewInternal). Nothing on the parent row or in an empty folder.
void viewItem(const PaneCommandModels &models);

// Opens the folder under the cursor (the pane's folder when the cursor is on no folder, or on a name no path
// can be made of) in a new tab of the side that has the focus on the next turn of the event loop, on the
// pane's own server for a server pane; nothing when that pane is no longer the focused one by then. The
// inside of an archive gets a notice instead.
QFuture<void> openInNewTab(const PaneCommandModels &models);

// Makes a symbolic link to each of the focused pane's targets, in the other pane's folder, or in
// the focused pane's own when the other one shows a server, the inside of an archive or a flat listing; the
// links are made on the background helper. Then both panes are listed again, focused pane first, keeping
// their entries. Failures are counted in the failure alert, the first three listed. A server pane or the
// inside of an archive gets the failure alert and nothing else.
QFuture<void> createSymbolicLink(const PaneCommandModels &models);

// Shows the command line and moves the keyboard focus into it; where it cannot run (a server pane, the
// inside of an archive, a flat listing) the notice says so instead.
void showCommandLine(const PaneCommandModels &models);

// What insertIntoCommandLine puts into the command line: the name under the cursor ("./" before a name that
// begins with "-", so that the shell does not take it for an option), its full path, or the pane's folder.
enum class CommandLineInsertion { name, path, folder };

// Appends that word, quoted for the shell, to the command line, which shows and takes the focus. Nothing,
// and nothing said, where the command line cannot run, without an entry under the cursor, or for the path
// of a name that no path can be made of.
void insertIntoCommandLine(const PaneCommandModels &models, CommandLineInsertion kind);

// Whether `path` is a folder (a link to one counts); false for anything that cannot be read. Blocks on the
// disk; any thread.
bool folderExists(const std::string &path);

// Submits the command line in the focused pane's folder. The line is read by CommandLineInput::parse on the
// background helper, since it looks at the disk; then a folder change shows the folder in that pane, and a
// command runs (CommandLineModel::run) with both sides' current tabs listed again once it has ended; either
// takes the text out of the field, unless more was typed meanwhile. A refusal goes to the notice and keeps
// the text. Nothing where the command line cannot run, or while a command runs. The future finishes once the
// line was carried out or started.
QFuture<void> runCommandLine(const PaneCommandModels &models);

// Hides the command line (the setting) and gives the keyboard focus back to the panes.
void hideCommandLine(Preferences &preferences, CommandLineModel &commandLine);

} // namespace corvane
