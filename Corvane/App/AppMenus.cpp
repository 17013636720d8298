// Menus opened from the keyboard (a menu of the menu bar, the context menu of the entry under the cursor) and
// the desktop's services for the focused pane's files.
//
// A menu of the bar opens as the bar's own, under its title in the window's menu bar, so that Left and Right
// go on to its neighbours there. The context menu's place is given as it was first laid out, in coordinates
// that grow upwards from the content's bottom edge (0.6 of the height); Qt counts from the top, so that point
// is turned over here, once: the context menu opens a little above the middle.

#include "Corvane/App/AppMenus.h"

#include "Corvane/App/AppModel.h"
#include "Corvane/Commands/CommandRegistry.h"
#include "Corvane/Keyboard/CommandKeys.h"
#include "Corvane/Keyboard/CommandMenuItem.h"
#include "Corvane/Keyboard/ShortcutsModel.h"
#include "Corvane/Menus/MenuBar.h"
#include "Corvane/Menus/MenuTables.h"
#include "Corvane/Menus/PaneOutputCommands.h"
#include "Corvane/Pane/PaneSelection.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Panes/AppPaneCommands.h"
#include "Corvane/Preferences/SettingsRequest.h"
#include "Corvane/Shared/AppMessages.h"
#include "Corvane/Shared/WindowRequests.h"
#include "Corvane/Viewer/ServicesProvider.h"

#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>

#include <algorithm>
#include <cmath>

namespace corvane {

namespace {

constexpr double leftSideMenuX = 0.3;
constexpr double rightSideMenuX = 0.7;
constexpr double keyboardMenuHeightFromBottom = 0.6;

// `y`, counted up from the bottom of a content `height` high, counted down from its top.
int fromTop(int height, int y)
{
    return height - y;
}

// Pops the desktop's services menu up at `point` of the main window's content, or at the mouse.
void popUpServicesMenu(AppModel &model, std::optional<QPoint> point)
{
    model.services().attachToMainWindow();
    model.services().popUpServicesMenu(point);
}

} // namespace

const std::vector<ContextMenuRow> &contextMenuRows()
{
    using C = AppCommand;
    static const std::vector<ContextMenuRow> rows{
        {"Open", C::openItem},
        {"Preview", C::preview},
        {"View", C::view},
        {"Edit", C::edit},
        {nullptr, C::openItem},
        {"Copy", C::clipboardCopy},
        {"Cut", C::clipboardCut},
        {"Paste", C::clipboardPaste},
        {nullptr, C::openItem},
        {"Copy to Other Pane", C::copy},
        {"Move to Other Pane", C::move},
        {"Rename", C::rename},
        {"Delete…", C::remove},
        {nullptr, C::openItem},
        {"Compress to ZIP", C::pack},
        {"Compress to ZIP in Other Pane", C::packToOtherPane},
        {"Extract Here", C::unpack},
        {"Extract to Other Pane", C::unpackToOtherPane},
        {nullptr, C::openItem},
        {"Copy Names", C::copyNames},
        {"Copy Paths", C::copyPaths},
        {"Change Attributes…", C::changeAttributes},
        {"Checksums…", C::checksums},
        {"Edit Comment…", C::editComment},
        {nullptr, C::openItem},
        {"Send To…", C::sendTo},
    };
    return rows;
}

QWidget *mainContentView(const WindowRequests &requests)
{
    auto *window = qobject_cast<QMainWindow *>(requests.mainWindow());
    return window ? window->centralWidget() : nullptr;
}

QPoint keyboardMenuPoint(const PaneSides &sides, QSize size)
{
    const double across = sides.focusedPaneIsLeft() ? leftSideMenuX : rightSideMenuX;
    return {
        static_cast<int>(std::lround(size.width() * across)),
        fromTop(size.height(), static_cast<int>(std::lround(size.height() * keyboardMenuHeightFromBottom)))};
}

void showServicesMenu(AppModel &model, CommandOrigin origin)
{
    const PaneModel &pane = model.sides().focusedPane();
    if (!isOnLocalDisk(pane) || !pane.selection().hasTargets()) {
        model.messages().setMessage(
            AppMessage::notice,
            AppModel::tr("Send To takes files on this computer. Put the cursor on one first."));
        return;
    }
    std::optional<QPoint> point;
    if (QWidget *content = mainContentView(model.requests()); content && origin == CommandOrigin::key)
        point = keyboardMenuPoint(model.sides(), content->size());
    // Outside the handling of the key or menu choice that asked for it.
    QMetaObject::invokeMethod(
        &model, [&model, point] { popUpServicesMenu(model, point); }, Qt::QueuedConnection);
}

void setServicesMenuPopUp(AppModel &model, ServicesMenuPopUp popUp)
{
    model.services().replacePopUp(std::move(popUp));
}

void popUpMenu(AppModel &model, const QString &title)
{
    auto *window = qobject_cast<QMainWindow *>(model.requests().mainWindow());
    // menuWidget, unlike menuBar, makes no bar where there is none.
    if (auto *bar = window ? qobject_cast<MenuBar *>(window->menuWidget()) : nullptr)
        bar->openUnderTitle(title);
}

void showContextMenu(AppModel &model)
{
    if (!model.sides().focusedPane().selection().cursorEntry())
        return;
    QWidget *content = mainContentView(model.requests());
    if (!content)
        return;
    auto *menu = new QMenu(content);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const ContextMenuRow &row : contextMenuRows()) {
        if (!row.title)
            menu->addSeparator();
        else
            menu->addAction(new CommandMenuItem(
                CommandKeys::itemText(MenuTables::text(row.title), model.shortcuts(), row.command),
                row.command, model.commands(), menu));
    }
    MenuBar::popUpFromKeyboard(*menu,
                               content->mapToGlobal(keyboardMenuPoint(model.sides(), content->size())));
}

MenuModels menuModels(AppModel &model)
{
    return {
        .sides = model.sides(),
        .commands = model.commands(),
        .shortcuts = model.shortcuts(),
        .fillServicesMenu =
            [&services = model.services()](QMenu &menu) {
                services.attachToMainWindow();
                services.fillMenuLater(menu);
            },
        .tabLayoutRows = [&layouts = model.tabLayouts()] { return MenuTables::tabLayoutsMenu(layouts); },
    };
}

void registerMenuCommands(CommandRegistry &registry, AppModel &model)
{
    constexpr const char *owner = "menus";
    AppModel *application = &model;
    for (const MenuSpec &menu : MenuTables::menus()) {
        for (const AppCommand command : menu.openedBy)
            registry.add(command, owner,
                         [application, title = menu.title] { popUpMenu(*application, title); });
    }
    registry.add(AppCommand::contextMenu, owner, [application] { showContextMenu(*application); });
    registry.add(AppCommand::sendTo, owner,
                 [application] { showServicesMenu(*application, currentCommandOrigin()); });
    registry.add(MenuCommand::showSettings, owner, [&request = model.settingsRequest()] { request.raise(); });
    // The pane commands' own, registered here so that the menus need no more than the registry.
    registry.add(MenuCommand::hideCommandLine, owner,
                 [application] { hideCommandLine(application->preferences(), application->commandLine()); });
    registerPaneOutputCommands(registry, {.owner = model,
                                          .sides = model.sides(),
                                          .messages = model.messages(),
                                          .panels = model.panels(),
                                          .panePlaces = model.panePlaces()});
}

} // namespace corvane
