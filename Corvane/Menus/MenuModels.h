#pragma once

// What the menu rows reach: the models and controllers their actions call and their conditions read, given by
// reference. The application model makes it for the main window (menuModels in AppMenus.h); a test that
// builds the application does the same.
//
// GUI thread only. Everything it refers to must outlive every menu, row and task made with it.

#include <functional>

class QMenu;
class QObject;

namespace corvane {

class AppMessages;
class ArchivesController;
class CommandLineModel;
class CommandRegistry;
class PanePlacesController;
class PaneSides;
class Preferences;
class RemoteEditModel;
class ShortcutsModel;
class TabLayoutsController;
class ToolsController;
class TransfersController;
class UpdaterModel;
class WhatsNewModel;
class WindowRequests;

struct MenuModels {
    // What tasks, background work and panels belong to: once it has gone, a task of a row does nothing and a
    // late result is dropped. Its children are the models found with `of` (OutputPanels).
    QObject &owner;
    PaneSides &sides;
    AppMessages &messages;
    WindowRequests &requests;
    // Where the rows that name a command perform it and read whether it is enabled, and on.
    CommandRegistry &commands;
    Preferences &preferences;
    ShortcutsModel &shortcuts;
    CommandLineModel &commandLine;
    TransfersController &transfers;
    ToolsController &tools;
    ArchivesController &archives;
    TabLayoutsController &tabLayouts;
    PanePlacesController &panePlaces;
    RemoteEditModel &remoteEdits;
    UpdaterModel &updater;
    WhatsNewModel &whatsNew;
    // Hands the "Services" submenu to the desktop's services, which fill it once they are read.
    std::function<void(QMenu &)> fillServicesMenu;
};

} // namespace corvane
