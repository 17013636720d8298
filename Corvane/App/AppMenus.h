#pragma once

// Menus popped up over the main window from the keyboard (a menu of the menu bar, the context menu of the
// entry under the focused pane's cursor) and the desktop's services for the focused pane's files; and what
// the menu rows reach of the application model.
//
// Each works on the main window the window requests were given (WindowRequests::mainWindow) and its content
// (the central widget) and does nothing without them. GUI thread only.

#include "Corvane/Commands/CommandOrigin.h"
#include "Corvane/Menus/MenuModels.h"
#include "TransferCore/Commands/AppCommand.h"

#include <QPoint>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace corvane {

class AppModel;
class CommandRegistry;
class PaneSides;
class WindowRequests;

// One row of the context menu: a title (a translation key of "Menus"), or none for a separator, and the
// command the row performs.
struct ContextMenuRow {
    const char *title; // nullptr: a separator
    AppCommand command;
};

// What the menu rows of `model` reach: its sides, command registry and shortcuts, its desktop services for
// the "Send To" submenu and its tab layouts for the "Tab Layouts" submenu.
MenuModels menuModels(AppModel &model);

// The context menu's 26 rows, separators included, in order.
const std::vector<ContextMenuRow> &contextMenuRows();

// The main window's content, where these menus are placed; nullptr without one.
QWidget *mainContentView(const WindowRequests &requests);

// Where a menu opened from the keyboard pops up in a content of `size`: at 0.3 of the width while the left
// side has the focus (0.7 for the right side), and 0.6 of the height up from the bottom edge.
QPoint keyboardMenuPoint(const PaneSides &sides, QSize size);

// The desktop's services for the focused pane's files. The pane must be on this computer, outside an
// archive, with targets; otherwise the notice says so. The menu pops up on the next turn of the event loop:
// at keyboardMenuPoint of the content when the command came from a key and there is a content, else at the
// mouse.
void showServicesMenu(AppModel &model, CommandOrigin origin);

// What pops the services menu up, at a point of the main window's content or, given none, at the mouse.
// Replaced by tests to see where the menu would go.
using ServicesMenuPopUp = std::function<void(std::optional<QPoint> point)>;
void setServicesMenuPopUp(AppModel &model, ServicesMenuPopUp popUp);

// The menu of the main window's menu bar titled exactly `title` (MenuBar::openUnderTitle) opens under its
// title in the bar, as the bar's own menu; it starts on its first item that can be chosen, as the context
// menu below does. Nothing without a main window or its menu bar, or without a menu of that title.
void popUpMenu(AppModel &model, const QString &title);

// The context menu (contextMenuRows) for the entry under the focused pane's cursor, at keyboardMenuPoint of
// the content; each item performs its command as its key would (CommandMenuItem), and shows that key as the
// menu bar's rows do (CommandKeys::itemText), though the key stays where it is served. Nothing without an
// entry under the cursor (the parent row, an empty folder) or without the content.
void showContextMenu(AppModel &model);

// Registers the menus opened from the keyboard (Open Menu and the bar's menus, the context menu, Send To),
// and the menu bar's own commands that no controller owns ("Settings…", "Hide Command Line", the selection
// lists, the listing written out, the undo of a batch rename), owned as "menus". `model` outlives the
// registry.
void registerMenuCommands(CommandRegistry &registry, AppModel &model);

} // namespace corvane
