#pragma once

// What the windows' views are given of the application model: each function fills the models one view
// reaches from the model that owns them, for the main window that makes the views and for the tests that
// build the whole application. The menus' are menuModels (AppMenus.h).
//
// GUI thread only. `model` must outlive whatever is made with what these return.

class QWidget;

namespace corvane {

class AppModel;
struct ContentModels;
struct MainWindowModels;
struct PaneCommandModels;
struct PaneViewModels;
struct SettingsModels;
struct SheetsModels;
class CommandLineView;
class SidebarView;

// The main window (MainWindow): its views' models, the menus' among them, and the ones it follows.
MainWindowModels mainWindowModels(AppModel &model);
// The main window's content (ContentView).
ContentModels contentModels(AppModel &model);
// A pane tab's view (PaneView).
PaneViewModels paneViewModels(AppModel &model);
// What the pane commands of AppPaneCommands.h reach.
PaneCommandModels paneCommandModels(AppModel &model);
// The main window's sheets (MainWindowSheets) with the rows of the application's sheets (SheetRows.h).
SheetsModels sheetsModels(AppModel &model);
// The server sidebar (SidebarView), what it asks connected to the servers, the favourites and the terminals.
SidebarView *makeSidebar(AppModel &model, QWidget *parent = nullptr);
// The command line (CommandLineView): Enter runs it on the focused pane, hiding it turns its preference off.
CommandLineView *makeCommandLine(AppModel &model, QWidget *parent = nullptr);
// The settings window (SettingsView), with the models kept as children of `model`.
SettingsModels settingsModels(AppModel &model);

} // namespace corvane
