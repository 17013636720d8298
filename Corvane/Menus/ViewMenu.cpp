// The View menu: the focused pane's navigation, the tab layouts, the tab lock, the focused side's tabs and
// Preview. Every row acts on the pane or side that has the focus when it runs.

#include "Corvane/App/EditOpenController.h"
#include "Corvane/Menus/MenuModels.h"
#include "Corvane/Pane/PaneSides.h"

#include "Corvane/App/AppPaneCommands.h"
#include "Corvane/Menus/MenuTables.h"
#include "Corvane/Pane/PaneTabsModel.h"

namespace corvane::MenuTables {

namespace {

// A task on the focused pane as it is when the task runs.
MenuAction onFocusedPane(QFuture<void> (PaneModel::*step)())
{
    return MenuAction::task([step](const MenuModels &models) { (models.sides.focusedPane().*step)(); });
}

// "Lock This Tab": one row a lock, in the order of the locks; the titles are shown as they stand.
std::vector<MenuRow> lockRows()
{
    const std::pair<TabLock, const char *> locks[] = {
        {TabLock::unlocked, "Unlocked"},
        {TabLock::locked, "Locked to this folder"},
        {TabLock::lockedAllowingChanges, "Locked, but may wander"},
    };
    std::vector<MenuRow> rows;
    for (const auto &[lock, title] : locks)
        rows.push_back(MenuRow::button(QString::fromUtf8(title), std::nullopt,
                                       MenuAction::call([lock](const MenuModels &models) {
                                           models.sides.focusedPane().setLock(lock);
                                       })));
    return rows;
}

} // namespace

std::vector<MenuRow> viewMenu()
{
    using Row = MenuRow;
    using Action = MenuAction;
    return {
        Row::button(text("Refresh"), AppCommand::refresh,
                    Action::task([](const MenuModels &models) { models.sides.focusedPane().reload(false); })),
        Row::button(text("Enclosing Folder"), AppCommand::enclosingFolder,
                    onFocusedPane(&PaneModel::goToEnclosingFolder)),
        Row::button(text("Back"), AppCommand::back, onFocusedPane(&PaneModel::goBack)),
        Row::button(text("Forward"), AppCommand::forward, onFocusedPane(&PaneModel::goForward)),
        Row::button(text("Go to Root Folder"), AppCommand::goToRoot, onFocusedPane(&PaneModel::goToRoot)),
        Row::button(text("Open"), AppCommand::openItem,
                    Action::call([](const MenuModels &models) { models.editOpen.openItem(); })),
        Row::button(text("Filter This Folder"), AppCommand::filter,
                    Action::counter(PaneModel::Field::filterFocusRequest)),
        Row::separator(),
        Row::submenu(text("Tab Layouts"), {}).builtFrom(tabLayoutsMenu),
        Row::submenu(text("Lock This Tab"), lockRows()),
        Row::separator(),
        Row::button(text("New Tab"), AppCommand::newTab,
                    Action::task([](const MenuModels &models) { models.sides.focusedTabs().newTab(); })),
        Row::button(text("Open Folder in New Tab"), AppCommand::openInNewTab,
                    Action::call([](const MenuModels &models) { openInNewTab(models); })),
        Row::button(text("Next Tab"), AppCommand::nextTab, Action::call([](const MenuModels &models) {
                        models.sides.focusedTabs().selectAdjacentTab(1);
                    })),
        Row::button(text("Previous Tab"), AppCommand::previousTab, Action::call([](const MenuModels &models) {
                        models.sides.focusedTabs().selectAdjacentTab(-1);
                    })),
        Row::button(text("Close Other Tabs"), std::nullopt, Action::call([](const MenuModels &models) {
                        PaneTabsModel &tabs = models.sides.focusedTabs();
                        tabs.closeOtherTabs(tabs.currentIndex());
                    })),
        Row::button(text("Close Duplicate Tabs"), std::nullopt, Action::call([](const MenuModels &models) {
                        models.sides.focusedTabs().closeDuplicateTabs();
                    })),
        Row::separator(),
        Row::button(text("Preview"), AppCommand::preview,
                    Action::call([](const MenuModels &models) { models.editOpen.previewItem(); })),
    };
}

} // namespace corvane::MenuTables
