// The "Tab Layouts" submenu of the View menu and its actions.

#include "Corvane/Menus/MenuModels.h"
#include "Corvane/Menus/MenuTables.h"
#include "Corvane/Panes/TabLayoutsController.h"
#include "Corvane/Shared/WindowRequests.h"

namespace corvane {

std::vector<MenuRow> MenuTables::tabLayoutsMenu(const MenuModels &models)
{
    using Row = MenuRow;
    std::vector<MenuRow> rows{
        Row::button(text("Save These Tabs…"), std::nullopt,
                    MenuAction::flag([](const MenuModels &app) { app.requests.setIsNamingTabSet(true); })),
        Row::separator(),
    };
    const std::vector<TabSet> &sets = models.tabLayouts.tabSets();
    if (sets.empty()) {
        rows.push_back(Row::textLine(text("No layouts saved yet")));
        return rows;
    }
    std::vector<MenuRow> removals;
    for (const TabSet &set : sets) {
        const QString name = QString::fromStdString(set.name);
        rows.push_back(Row::button(name, std::nullopt, MenuAction::task([set](const MenuModels &app) {
                                       app.tabLayouts.open(set);
                                   })));
        removals.push_back(Row::button(
            name, std::nullopt,
            MenuAction::task([name = set.name](const MenuModels &app) { app.tabLayouts.remove(name); })));
    }
    rows.push_back(Row::separator());
    rows.push_back(Row::submenu(text("Remove"), std::move(removals)));
    return rows;
}

} // namespace corvane
