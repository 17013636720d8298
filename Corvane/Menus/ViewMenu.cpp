// The View menu: the focused pane's navigation, the tab layouts, the tab lock, the focused side's tabs and
// Preview. Every row acts on the pane or side that has the focus when it runs.

#include "Corvane/Menus/MenuModels.h"
#include "Corvane/Pane/PaneSides.h"

#include "Corvane/Menus/MenuTables.h"
#include "Corvane/Pane/PaneTabState.h"
#include "Corvane/Pane/PaneTabsModel.h"

namespace corvane::MenuTables {

namespace {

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
                                           models.sides.focusedPane().tabState().setLock(lock);
                                       })));
    return rows;
}

} // namespace

std::vector<MenuRow> viewMenu()
{
    using Row = MenuRow;
    using Action = MenuAction;
    return {
        Row::command(text("Refresh"), AppCommand::refresh),
        Row::command(text("Enclosing Folder"), AppCommand::enclosingFolder),
        Row::command(text("Back"), AppCommand::back),
        Row::command(text("Forward"), AppCommand::forward),
        Row::command(text("Go to Root Folder"), AppCommand::goToRoot),
        Row::command(text("Open"), AppCommand::openItem),
        Row::command(text("Filter This Folder"), AppCommand::filter),
        Row::separator(),
        Row::submenu(text("Tab Layouts"), {}).builtFrom([](const MenuModels &models) {
            return models.tabLayoutRows();
        }),
        Row::submenu(text("Lock This Tab"), lockRows()),
        Row::separator(),
        Row::command(text("New Tab"), AppCommand::newTab),
        Row::command(text("Open Folder in New Tab"), AppCommand::openInNewTab),
        Row::command(text("Next Tab"), AppCommand::nextTab),
        Row::command(text("Previous Tab"), AppCommand::previousTab),
        Row::button(text("Close Other Tabs"), std::nullopt, Action::call([](const MenuModels &models) {
                        PaneTabsModel &tabs = models.sides.focusedTabs();
                        tabs.closeOtherTabs(tabs.currentIndex());
                    })),
        Row::button(text("Close Duplicate Tabs"), std::nullopt, Action::call([](const MenuModels &models) {
                        models.sides.focusedTabs().closeDuplicateTabs();
                    })),
        Row::separator(),
        Row::command(text("Preview"), AppCommand::preview),
    };
}

} // namespace corvane::MenuTables
