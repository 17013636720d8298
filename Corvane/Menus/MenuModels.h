#pragma once

// What the menu rows reach: the two sides the rows act on, the command registry where every row that does
// more than that names its command, the shortcuts whose keys the rows show, and the two submenus whose rows
// come from elsewhere. The application model makes it for the main window (menuModels in AppMenus.h); a test
// that builds the application does the same.
//
// GUI thread only. Everything it refers to must outlive every menu, row and task made with it.

#include <functional>
#include <vector>

class QMenu;

namespace corvane {

class CommandRegistry;
class PaneSides;
class ShortcutsModel;
struct MenuRow;

struct MenuModels {
    PaneSides &sides;
    // Where the rows that name a command perform it and read whether it is enabled, and on. What a task of a
    // row belongs to: once the registry has gone, the task does nothing.
    CommandRegistry &commands;
    ShortcutsModel &shortcuts;
    // Hands the "Send To" submenu to the desktop's services, which fill it once they are read.
    std::function<void(QMenu &)> fillServicesMenu;
    // The rows of the "Tab Layouts" submenu, as the saved layouts are now (MenuTables::tabLayoutsMenu).
    std::function<std::vector<MenuRow>()> tabLayoutRows;
};

} // namespace corvane
