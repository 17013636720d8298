/*
 * Picks from the application model what each part of the main window needs and hands it over as
 * bundles, so that a view depends on its bundle and not on the whole model. mainWindowModels joins
 * the bundles for content, pane views, menus and sheets, and adds functions that build the sidebar
 * and the command line on demand. The two functions that make widgets also wire them to the
 * controllers that do the work. Callbacks capture the model by reference, so it has to outlive
 * whatever holds them.
 */
#include "Corvane/App/WindowModels.h"

#include "Corvane/App/AppMenus.h"
#include "Corvane/App/AppModel.h"
#include "Corvane/App/SheetRows.h"
#include "Corvane/CommandLine/CommandLineView.h"
#include "Corvane/MainWindow/ContentView.h"
#include "Corvane/MainWindow/MainWindowModels.h"
#include "Corvane/MainWindow/MainWindowSheets.h"
#include "Corvane/Menus/OutputPanels.h"
#include "Corvane/Panes/AppPaneCommands.h"
#include "Corvane/Panes/ArrivingList.h"
#include "Corvane/Panes/PaneView.h"
#include "Corvane/Profiles/FavoritesController.h"
#include "Corvane/Profiles/ServersController.h"
#include "Corvane/RemoteEdit/RemoteEditController.h"
#include "Corvane/Settings/SettingsView.h"
#include "Corvane/Sidebar/SidebarView.h"
#include "Corvane/Terminal/TerminalController.h"
#include "Corvane/Toolbar/ToolbarModel.h"
#include "Corvane/Updates/UpdaterModel.h"
#include "Corvane/Volumes/VolumesMenu.h"

namespace corvane {

ContentModels contentModels(AppModel &model)
{
    // Designated initialisers must follow the order in which the struct declares its fields, here
    // and in the other bundles; reordering a struct means reordering its list.
    return {
        .sides = model.sides(),
        .requests = model.requests(),
        .preferences = model.preferences(),
        .queue = model.queue(),
        .terminals = model.terminals(),
        .banners =
            {
                .messages = model.messages(),
                .queue = model.queue(),
                .profiles = model.profiles(),
                .connections = model.connections(),
                .preview = model.preview(),
            },
    };
}

PaneViewModels paneViewModels(AppModel &model)
{
    // The requests in this bundle are those of the panes, whereas the field of the same name in
    // the content, sheet and window bundles takes the window's requests.
    return {
        .sides = model.sides(),
        .preferences = model.preferences(),
        .shortcuts = model.shortcuts(),
        .styling = model.styling(),
        .commands = model.commands(),
        .requests = model.paneRequests(),
        .volumesMenu =
            [&model](PaneModel &pane) {
                // Each call makes a new button, tied to the pane it is given. No parent is passed,
                // so the caller has to take the button over.
                return new VolumesMenuButton(
                    {model.volumes(), model.panePlaces(), model.queue(), model.messages()}, pane);
            },
        .arrivingList = ArrivingList::maker(model.queue()),
    };
}

PaneCommandModels paneCommandModels(AppModel &model)
{
    return {
        .owner = model,
        .sides = model.sides(),
        .messages = model.messages(),
        .preferences = model.preferences(),
        .commandLine = model.commandLine(),
        .transfers = model.transfers(),
        .tools = model.tools(),
        .paneRefresh = model.paneRefresh(),
        .panePlaces = model.panePlaces(),
    };
}

SheetsModels sheetsModels(AppModel &model)
{
    // The rows are made anew at each call and keep the address of the model, not copies of its
    // state.
    return {
        .requests = model.requests(),
        .messages = model.messages(),
        .preview = model.preview(),
        .rows = sheetRows(model),
    };
}

SidebarView *makeSidebar(AppModel &model, QWidget *parent)
{
    auto *sidebar = new SidebarView({model.profiles(), model.connections(), model.requests()}, parent);
    ServersController &servers = model.servers();
    // The signal is handled with the controller as context, so the captured reference cannot be
    // used after its destruction. The sidebar is guarded separately, because it is needed again
    // only when the opening has finished.
    QObject::connect(sidebar, &SidebarView::openRequested, &servers,
                     [&servers, sidebar = QPointer(sidebar)](const ConnectionProfile &profile) {
                         // The profile is captured by value, since the signal's argument need not
                         // exist any more when the continuation runs. Naming the sidebar as
                         // context makes the continuation run in the sidebar's thread.
                         servers.openProfile(profile).then(sidebar, [sidebar, profile] {
                             if (sidebar)
                                 sidebar->serverOpened(profile);
                         });
                     });
    QObject::connect(sidebar, &SidebarView::disconnectRequested, &servers,
                     [&servers](const ConnectionProfile &profile) { servers.disconnect(profile); });
    FavoritesController &favorites = model.favorites();
    QObject::connect(sidebar, &SidebarView::favoriteRequested, &favorites,
                     [&favorites](const FavoritePath &favorite) { favorites.openServerFavorite(favorite); });
    TerminalController &terminals = model.terminals();
    // Nothing is reported back to the sidebar here, unlike after opening a server, so the lambda
    // needs the controller alone.
    QObject::connect(sidebar, &SidebarView::terminalRequested, &terminals,
                     [&terminals](const ConnectionProfile &profile) { terminals.open(profile); });
    return sidebar;
}

CommandLineView *makeCommandLine(AppModel &model, QWidget *parent)
{
    // The bundle for running a command is gathered at each submit instead of being kept by the
    // view. Hiding needs only the preferences and the command line.
    return new CommandLineView(
        model.commandLine(),
        {.submit = [&model] { runCommandLine(paneCommandModels(model)); },
         .hide = [&model] { hideCommandLine(model.preferences(), model.commandLine()); }},
        parent);
}

SettingsModels settingsModels(AppModel &model)
{
    // These models are not part of mainWindowModels, so a model that the settings newly need is
    // added here alone.
    return {
        .preferences = model.preferences(),
        .updater = model.updater(),
        .diagnostics = model.diagnostics(),
        .analytics = model.analytics(),
        .shortcuts = model.shortcuts(),
        .styling = model.styling(),
        .toolbar = model.toolbar(),
        .panels = model.panels(),
        .modelServer = model.modelServer(),
    };
}

MainWindowModels mainWindowModels(AppModel &model)
{
    // The sidebar and the command line are passed as functions, so no widget exists until one is
    // called, and each call makes another. They give no parent, which leaves it to the default of
    // the declaration.
    return {
        .content = contentModels(model),
        .paneViews = paneViewModels(model),
        .menus = menuModels(model),
        .sheets = sheetsModels(model),
        .sidebar = [&model] { return makeSidebar(model); },
        .commandLine = [&model] { return makeCommandLine(model); },
        .toolbar = {model.toolbar(), model.commands(), model.sides(), model.updater()},
        .sides = model.sides(),
        .commands = model.commands(),
        .requests = model.requests(),
        .transferActivity = model.transferActivity(),
        .queue = model.queue(),
    };
}

} // namespace corvane
