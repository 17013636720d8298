#pragma once

// What the windows' views are given of the application model: each function fills the models one view
// reaches from the model that owns them, for the main window that makes the views and for the tests that
// build the whole application. The menus' are menuModels (AppMenus.h).
//
// GUI thread only. `model` must outlive whatever is made with what these return.

namespace corvane {

class AppModel;
struct ContentModels;
struct MainWindowModels;
struct PaneCommandModels;
struct PaneViewModels;
struct SettingsModels;
struct SheetsModels;

// The main window (MainWindow): its views' models, the menus' among them, and the ones it follows.
MainWindowModels mainWindowModels(AppModel &model);
// The main window's content (ContentView).
ContentModels contentModels(AppModel &model);
// A pane tab's view (PaneView).
PaneViewModels paneViewModels(AppModel &model);
// What the pane commands of AppPaneCommands.h reach.
PaneCommandModels paneCommandModels(AppModel &model);
// The main window's sheets (MainWindowSheets), with `model` as the owner of "What's New".
SheetsModels sheetsModels(AppModel &model);
// The settings window (SettingsView), with the models kept as children of `model`.
SettingsModels settingsModels(AppModel &model);

} // namespace corvane
