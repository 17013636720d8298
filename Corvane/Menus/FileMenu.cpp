// The File menu: the file commands, closing a tab or a window, the settings, the services for the selected
// files, and quitting.

#include "Corvane/App/AppMessages.h"
#include "Corvane/App/EditOpenController.h"
#include "Corvane/App/TransfersController.h"
#include "Corvane/Menus/MenuModels.h"
#include "Corvane/Pane/PaneSides.h"

#include "Corvane/App/AppPaneCommands.h"
#include "Corvane/Menus/MenuTables.h"
#include "Corvane/Pane/PaneTabsModel.h"
#include "Corvane/RemoteEdit/RemoteEditModel.h"
#include "Corvane/Settings/SettingsRequest.h"
#include "Corvane/Terminal/TerminalController.h"

#include <QApplication>
#include <QWidget>

namespace corvane::MenuTables {

namespace {

using Counter = PaneModel::Field;

// Closes the window that has the keyboard, as its close button would: the main window, a terminal, the
// settings. Nothing without an active window.
void closeActiveWindow(const MenuModels &)
{
    if (QWidget *window = QApplication::activeWindow())
        window->close();
}

} // namespace

std::vector<MenuRow> fileMenu()
{
    using Row = MenuRow;
    using Action = MenuAction;
    return {
        Row::button(text("Copy to Other Pane"), AppCommand::copy, Action::call([](const MenuModels &models) {
                        models.transfers.requestTransfer(TransferOperation::copy);
                    })),
        Row::button(text("Move to Other Pane"), AppCommand::move, Action::call([](const MenuModels &models) {
                        models.transfers.requestTransfer(TransferOperation::move);
                    })),
        Row::button(text("Edit"), AppCommand::edit, Action::call([](const MenuModels &models) {
                        models.messages.setMessage(AppMessage::operationFailure, models.editOpen.editItem());
                    })),
        Row::button(text("Files Being Edited on Servers…"), std::nullopt,
                    Action::flag([](const MenuModels &models) { models.remoteEdits.setShowing(true); })),
        Row::button(text("Open SSH Terminal"), std::nullopt, Action::call([](const MenuModels &models) {
                        models.terminals.openHere(models.sides.focusedPane());
                    })),
        Row::button(text("New Folder"), AppCommand::newFolder, Action::counter(Counter::newFolderRequest)),
        Row::button(text("New File"), AppCommand::newTextFile, Action::dispatch(AppCommand::newTextFile)),
        Row::button(text("Copy Here Under Another Name…"), AppCommand::copyInPlace,
                    Action::dispatch(AppCommand::copyInPlace)),
        Row::button(text("Delete Without the Trash…"), AppCommand::deletePermanently,
                    Action::dispatch(AppCommand::deletePermanently)),
        Row::button(text("Rename"), AppCommand::rename, Action::dispatch(AppCommand::rename)),
        Row::button(text("View"), AppCommand::view, Action::call(viewItem)),
        Row::button(text("Delete…"), AppCommand::remove, Action::counter(Counter::deleteRequest)),
        Row::separator(),
        Row::button(text("Close Tab"), AppCommand::closeTab, Action::call([](const MenuModels &models) {
                        PaneTabsModel &tabs = models.sides.focusedTabs();
                        tabs.closeTab(tabs.currentIndex());
                    })),
        Row::button(text("Close Window"), std::nullopt, Action::call(closeActiveWindow))
            .withKey(QKeySequence(Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_W),
                     Qt::ApplicationShortcut),
        Row::separator(),
        // What the desktop offers for the focused pane's local files, read when the menu shows.
        Row::submenu(text("Send To"), {}).filledBy([](const MenuModels &models, QMenu &menu) {
            models.fillServicesMenu(menu);
        }),
        Row::separator(),
        // Linux has no application menu: the settings stand here, just before quitting as they would
        // there, their key working in every window.
        Row::button(text("Settings…"), std::nullopt,
                    Action::call([](const MenuModels &models) { SettingsRequest::raise(models.owner); }))
            .withKey(QKeySequence(Qt::ControlModifier | Qt::Key_Comma), Qt::ApplicationShortcut),
        // As the quit command: the application ends on the next turn of the event loop.
        Row::button(text("Quit Corvane"), AppCommand::quit, Action::dispatch(AppCommand::quit)),
    };
}

} // namespace corvane::MenuTables
