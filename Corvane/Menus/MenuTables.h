#pragma once

// The tables of the menu bar's menus, one function per menu or submenu, each listing its rows in the order
// they show. A menu that joins the bar takes its place in menus(); a row that joins a menu takes its place
// in that menu's table. GUI thread only.

#include "Corvane/Menus/MenuRow.h"

#include <QCoreApplication>

#include <vector>

namespace corvane {

class TabLayoutsController;

namespace MenuTables {

// The bar's menus in their order: File, View, Panes, Selection, Tools, Help.
std::vector<MenuSpec> menus();

// The file items, the close items, "Settings…", the "Services" submenu and "Quit Corvane" (FileMenu.cpp).
std::vector<MenuRow> fileMenu();
// Navigation, tab layouts, the tab lock, the tab items and "Preview" (ViewMenu.cpp).
std::vector<MenuRow> viewMenu();
// "Tab Layouts": saving the tabs, the saved layouts, and their removal, as `layouts` lists them now
// (TabLayoutsMenu.cpp). The menu bar has them through MenuModels::tabLayoutRows.
std::vector<MenuRow> tabLayoutsMenu(TabLayoutsController &layouts);
// The pane commands, with the "View As", "Sort By", "Servers" and "Command Line" submenus (PanesMenu.cpp).
std::vector<MenuRow> panesMenu();
// Marking, moving between marked entries, the marked-only listing, and the "Keep a Selection" and "Copy as
// Text" submenus (SelectionMenu.cpp).
std::vector<MenuRow> selectionMenu();
// Flips the marked-only listing of `pane`, keeping the cursor on its entry; does nothing while the listing
// shows everything and nothing is marked (SelectionMenu.cpp).
void toggleShowsOnlyMarked(PaneModel &pane);
// The file tools, with the "Compare", "Archive" and "Export Listing" submenus (ToolsMenu.cpp).
std::vector<MenuRow> toolsMenu();
// The help items (FileMenu.cpp).
std::vector<MenuRow> helpMenu();

// A fixed text of the menus, translated.
inline QString text(const char *source)
{
    return QCoreApplication::translate("Menus", source);
}

} // namespace MenuTables

} // namespace corvane
