#include "Corvane/App/WindowModels.h"

#include "Corvane/App/AppMenus.h"
#include "Corvane/App/AppModel.h"
#include "Corvane/MainWindow/ContentView.h"
#include "Corvane/MainWindow/MainWindowModels.h"
#include "Corvane/MainWindow/MainWindowSheets.h"
#include "Corvane/Menus/OutputPanels.h"
#include "Corvane/Panes/AppPaneCommands.h"
#include "Corvane/Panes/ArrivingList.h"
#include "Corvane/Panes/PaneView.h"
#include "Corvane/RemoteEdit/RemoteEditController.h"
#include "Corvane/Settings/SettingsView.h"
#include "Corvane/Toolbar/ToolbarModel.h"
#include "Corvane/Updates/UpdaterModel.h"
#include "Corvane/Volumes/VolumesMenu.h"

namespace corvane {

ContentModels contentModels(AppModel &model)
{
    return {
        .sides = model.sides(),
        .messages = model.messages(),
        .requests = model.requests(),
        .preferences = model.preferences(),
        .queue = model.queue(),
        .profiles = model.profiles(),
        .connections = model.connections(),
        .preview = model.preview(),
        .terminals = model.terminals(),
    };
}

PaneViewModels paneViewModels(AppModel &model)
{
    return {
        .sides = model.sides(),
        .preferences = model.preferences(),
        .shortcuts = model.shortcuts(),
        .styling = model.styling(),
        .commands = model.commands(),
        .volumesMenu =
            [&model](PaneModel &pane) {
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
    return {
        .whatsNew = model.whatsNew(),
        .requests = model.requests(),
        .messages = model.messages(),
        .preview = model.preview(),
        .sides = model.sides(),
        .volumes = model.volumes(),
        .panePlaces = model.panePlaces(),
        .transfers = model.transfers(),
        .remoteEditing = model.remoteEditing(),
        .favorites = model.favorites(),
        .profiles = model.profiles(),
        .sync = model.sync(),
        .shortcuts = model.shortcuts(),
        .tabLayouts = model.tabLayouts(),
    };
}

SettingsModels settingsModels(AppModel &model)
{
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
    return {
        .content = contentModels(model),
        .paneViews = paneViewModels(model),
        .menus = menuModels(model),
        .paneCommands = paneCommandModels(model),
        .sheets = sheetsModels(model),
        .sidebar = {model.profiles(), model.connections(), model.servers(), model.favorites(),
                    model.terminals(), model.requests()},
        .toolbar = {model.toolbar(), model.commands(), model.sides(), model.updater()},
        .sides = model.sides(),
        .commands = model.commands(),
        .requests = model.requests(),
        .commandLine = model.commandLine(),
        .preferences = model.preferences(),
        .transferActivity = model.transferActivity(),
        .queue = model.queue(),
    };
}

} // namespace corvane
