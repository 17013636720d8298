#pragma once

// What the main window is given of the application: the models of each view it makes and the ones it follows
// itself. The application model's side fills it (mainWindowModels in Corvane/App/WindowModels.h); the window
// keeps a copy, and what it refers to must outlive the window.

#include "Corvane/MainWindow/ContentView.h"
#include "Corvane/MainWindow/MainToolbar.h"
#include "Corvane/MainWindow/MainWindowSheets.h"
#include "Corvane/Menus/MenuModels.h"
#include "Corvane/Panes/AppPaneCommands.h"
#include "Corvane/Panes/PaneView.h"
#include "Corvane/Sidebar/SidebarView.h"

namespace corvane {

class CommandLineModel;
class CommandRegistry;
class PaneSides;
class Preferences;
class QueueModel;
class TransferActivity;
class WindowRequests;

struct MainWindowModels {
    ContentModels content;
    PaneViewModels paneViews; // for every pane tab's view
    MenuModels menus;
    PaneCommandModels paneCommands; // the command line's submit
    SheetsModels sheets;
    SidebarView::Models sidebar;
    MainToolbar::Models toolbar; // its updater gives the title the versions
    PaneSides &sides;
    CommandRegistry &commands;
    WindowRequests &requests;
    CommandLineModel &commandLine;
    Preferences &preferences;
    TransferActivity &transferActivity;
    QueueModel &queue;
};

} // namespace corvane
