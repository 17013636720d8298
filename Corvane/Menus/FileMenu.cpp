// The File menu: the file commands, closing a tab or a window, the settings, the services for the selected
// files, and quitting.

#include "Corvane/Menus/MenuModels.h"
#include "Corvane/Menus/MenuTables.h"

#include <QApplication>
#include <QWidget>

namespace corvane::MenuTables {

namespace {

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
        Row::command(text("Copy to Other Pane"), AppCommand::copy),
        Row::command(text("Move to Other Pane"), AppCommand::move),
        Row::command(text("Edit"), AppCommand::edit),
        Row::command(text("Files Being Edited on Servers…"), MenuCommand::showRemoteEdits),
        Row::button(text("Open SSH Terminal"), std::nullopt, Action::dispatch(AppCommand::openTerminal)),
        Row::command(text("New Folder"), AppCommand::newFolder),
        Row::command(text("New File"), AppCommand::newTextFile),
        Row::command(text("Copy Here Under Another Name…"), AppCommand::copyInPlace),
        Row::command(text("Delete Without the Trash…"), AppCommand::deletePermanently),
        Row::command(text("Rename"), AppCommand::rename),
        Row::command(text("View"), AppCommand::view),
        Row::command(text("Delete…"), AppCommand::remove),
        Row::separator(),
        Row::command(text("Close Tab"), AppCommand::closeTab),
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
        Row::command(text("Settings…"), MenuCommand::showSettings)
            .withKey(QKeySequence(Qt::ControlModifier | Qt::Key_Comma), Qt::ApplicationShortcut),
        // As the quit command: the application ends on the next turn of the event loop.
        Row::command(text("Quit Corvane"), AppCommand::quit),
    };
}

} // namespace corvane::MenuTables
