// The "Tab Layouts" submenu of the View menu and its actions.

#include "Corvane/App/AppDatabase.h"
#include "Corvane/App/AppMessages.h"
#include "Corvane/App/AppModel.h"
#include "Corvane/App/WindowRequests.h"
#include "Corvane/Menus/MenuTables.h"
#include "Corvane/Menus/TabLayouts.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Pane/PaneTabsModel.h"
#include "Corvane/Profiles/ProfilesModel.h"
#include "Corvane/Threads/Background.h"
#include "Corvane/Threads/FutureSteps.h"
#include "TransferCore/IgnoredFailure.h"
#include "TransferCore/Profiles/ConnectionProfile.h"

#include <QDir>

#include <algorithm>
#include <exception>
#include <unordered_set>

namespace corvane {

namespace {

// What a removal gives back: the store's refusal, if any, and the layouts read after it (none when they
// could not be read).
struct Removal {
    std::optional<std::string> failure;
    std::optional<std::vector<TabSet>> reloaded;
};

} // namespace

std::size_t TabLayouts::tabsOnMissingServers(const AppModel &model, const TabSet &set)
{
    std::unordered_set<Uuid> saved;
    for (const ConnectionProfile &profile : model.profiles().profiles())
        saved.insert(profile.id());
    const std::vector<Uuid> missing = set.missingProfileIDs(saved);
    std::size_t count = 0;
    for (const auto *side : {&set.left, &set.right})
        count += std::ranges::count_if(*side, [&](const SavedTab &tab) {
            return tab.profileID && std::ranges::find(missing, *tab.profileID) != missing.end();
        });
    return count;
}

QFuture<void> TabLayouts::open(AppModel &model, const TabSet &set)
{
    const std::size_t missing = tabsOnMissingServers(model, set);
    const std::string home = QDir::homePath().toStdString();
    auto done = startedPromise();
    whenFinished(
        model.sides().left().openSavedTabs(set.left, home), &model, [&model, set, home, missing, done] {
            whenFinished(
                model.sides().right().openSavedTabs(set.right, home), &model, [&model, set, missing, done] {
                    model.watchCurrentTabMoves();
                    if (missing > 0)
                        model.messages().setMessage(
                            AppMessage::notice,
                            AppModel::tr("%1 tab(s) in “%2” name a server that is no longer here; they "
                                         "opened on this computer instead.")
                                .arg(QString::number(missing), QString::fromStdString(set.name)));
                    done->finish();
                });
        });
    return done->future();
}

QFuture<void> TabLayouts::remove(AppModel &model, const std::string &name)
{
    auto done = startedPromise();
    runInBackground(
        &model,
        [store = model.database().profiles, name](std::stop_token) {
            Removal removal;
            try {
                store->deleteTabSet(name);
            } catch (const std::exception &error) {
                removal.failure = error.what();
            }
            try {
                removal.reloaded = store->loadTabSets();
            } catch (const std::exception &) {
                // Shown as no layouts until the next load that works.
                logCurrentFailure("TabLayouts", "the layouts could not be loaded again after a removal");
            }
            return removal;
        },
        [&model, done](Outcome<Removal> outcome) {
            Removal removal = outcome.succeeded() ? std::move(outcome.value()) : Removal{};
            if (removal.failure)
                model.messages().setMessage(AppMessage::operationFailure,
                                            QString::fromStdString(*removal.failure));
            model.setTabSets(std::move(removal.reloaded).value_or(std::vector<TabSet>{}));
            done->finish();
        });
    return done->future();
}

std::vector<MenuRow> MenuTables::tabLayoutsMenu(const AppModel &model)
{
    using Row = MenuRow;
    std::vector<MenuRow> rows{
        Row::button(text("Save These Tabs…"), std::nullopt,
                    MenuAction::flag([](AppModel &app) { app.requests().setIsNamingTabSet(true); })),
        Row::separator(),
    };
    const std::vector<TabSet> &sets = model.tabSets();
    if (sets.empty()) {
        rows.push_back(Row::textLine(text("No layouts saved yet")));
        return rows;
    }
    std::vector<MenuRow> removals;
    for (const TabSet &set : sets) {
        const QString name = QString::fromStdString(set.name);
        rows.push_back(Row::button(name, std::nullopt,
                                   MenuAction::task([set](AppModel &app) { TabLayouts::open(app, set); })));
        removals.push_back(Row::button(name, std::nullopt, MenuAction::task([name = set.name](AppModel &app) {
                                           TabLayouts::remove(app, name);
                                       })));
    }
    rows.push_back(Row::separator());
    rows.push_back(Row::submenu(text("Remove"), std::move(removals)));
    return rows;
}

} // namespace corvane
