// The "Tab Layouts" submenu of the View menu and its actions.

#include "Corvane/Menus/MenuTables.h"
#include "Corvane/Panes/TabLayoutsController.h"

namespace corvane {

// The rows are a snapshot of the layouts at this call, so they have to be built anew to show one
// saved or removed since.
std::vector<MenuRow> MenuTables::tabLayoutsMenu(TabLayoutsController &layouts)
{
    using Row = MenuRow;
    std::vector<MenuRow> rows{
        Row::command(text("Save These Tabs…"), MenuCommand::nameTabLayout),
        Row::separator(),
    };
    const std::vector<TabSet> &sets = layouts.tabSets();
    if (sets.empty()) {
        rows.push_back(Row::textLine(text("No layouts saved yet")));
        return rows;
    }
    std::vector<MenuRow> removals;
    TabLayoutsController *controller = &layouts;
    // Each layout yields two rows, one that opens it and one under "Remove", in the same order.
    // The actions hold copies of the set or its name, so a changed list cannot leave them
    // dangling, but they keep a bare pointer to the controller, which must outlive the rows.
    for (const TabSet &set : sets) {
        const QString name = QString::fromStdString(set.name);
        rows.push_back(
            Row::button(name, std::nullopt,
                        MenuAction::task([controller, set](const MenuModels &) { controller->open(set); })));
        removals.push_back(Row::button(name, std::nullopt,
                                       MenuAction::task([controller, name = set.name](const MenuModels &) {
                                           controller->remove(name);
                                       })));
    }
    rows.push_back(Row::separator());
    rows.push_back(Row::submenu(text("Remove"), std::move(removals)));
    return rows;
}

} // namespace corvane
