#pragma once

// What the main window is given of the application: the models of each view it makes, the makers of the views
// whose requests the composition root connects to their owners, and the models the window follows itself.
// The application model's side fills it (mainWindowModels in Corvane/App/WindowModels.h); the window keeps a
// copy, and what it refers to must outlive the window.

#include "Corvane/MainWindow/ContentView.h"
#include "Corvane/MainWindow/MainToolbar.h"
#include "Corvane/MainWindow/MainWindowSheets.h"
#include "Corvane/Menus/MenuModels.h"
#include "Corvane/Panes/PaneView.h"

#include <functional>

namespace corvane {

class CommandLineView;
class CommandRegistry;
class PaneSides;
class QueueModel;
class SidebarView;
class TransferActivity;
class WindowRequests;

struct MainWindowModels {
    ContentModels content;
    PaneViewModels paneViews; // for every pane tab's view
    MenuModels menus;
    SheetsModels sheets;
    // Make the server sidebar and the command line, what they ask connected to its owners.
    std::function<SidebarView *()> sidebar;
    std::function<CommandLineView *()> commandLine;
    MainToolbar::Models toolbar; // its updater gives the title the versions
    PaneSides &sides;
    CommandRegistry &commands;
    WindowRequests &requests;
    TransferActivity &transferActivity;
    QueueModel &queue;
};

} // namespace corvane
