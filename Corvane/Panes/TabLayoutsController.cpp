/*
 * Keeps the list of saved tab layouts in step with a store that is used only from background
 * tasks. Each task holds its own shared pointer to the store and touches no member of the
 * controller; its result comes back to a handler that updates the list, emits the messages and
 * finally finishes the promise behind the returned future. Saving and removing both read the whole
 * list again afterwards instead of editing it in place. Saves are chained through the last save's
 * future, and opening a layout works on the two sides in turn.
 */
#include "Corvane/Panes/TabLayoutsController.h"

#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Pane/PaneTabsModel.h"
#include "Corvane/Profiles/ProfilesModel.h"
#include "Corvane/Shared/CountWords.h"
#include "Corvane/Threads/Background.h"
#include "Corvane/Threads/FutureSteps.h"
#include "TransferCore/IgnoredFailure.h"
#include "TransferCore/Profiles/ConnectionProfile.h"
#include "TransferCore/Stores/TabSetStore.h"
#include "TransferCore/UnicodeText.h"

#include <QDir>

#include <algorithm>
#include <exception>
#include <unordered_set>

namespace corvane {

namespace {

// The saved tabs of one side, in tab order.
std::vector<SavedTab> savedTabs(const PaneTabsModel &side)
{
    std::vector<SavedTab> tabs;
    tabs.reserve(side.count());
    for (std::size_t index = 0; index < side.count(); ++index)
        tabs.push_back(side.tab(index).savedTab());
    return tabs;
}

// What a save gives back: the layouts read after it, none when they could not be read.
struct SavedLayouts {
    std::optional<std::vector<TabSet>> reloaded;
};

// What a removal gives back: the store's refusal, if any, and the layouts read after it (none when they
// could not be read).
struct Removal {
    std::optional<std::string> failure;
    std::optional<std::vector<TabSet>> reloaded;
};

} // namespace

TabLayoutsController::TabLayoutsController(PaneSides &sides, ProfilesModel &profiles,
                                           std::shared_ptr<TabSetStore> store, QObject *parent)
    : QObject(parent), sides_(sides), profiles_(profiles), store_(std::move(store))
{}

TabLayoutsController::~TabLayoutsController() = default;

void TabLayoutsController::setTabSets(std::vector<TabSet> sets)
{
    if (sets == tabSets_)
        return;
    tabSets_ = std::move(sets);
    emit tabSetsChanged();
}

QFuture<void> TabLayoutsController::loadTabSets()
{
    auto done = startedPromise();
    runInBackground(
        this, [store = store_](std::stop_token) { return store->loadTabSets(); },
        [this, done](Outcome<std::vector<TabSet>> outcome) {
            // A failed load replaces the list by an empty one, even when an earlier load had
            // filled it.
            setTabSets(outcome.succeeded() ? std::move(outcome.value()) : std::vector<TabSet>{});
            // Finished last, so whoever waits on the future finds the new list in place.
            done->finish();
        });
    return done->future();
}

QFuture<void> TabLayoutsController::saveTabSet(const std::string &name)
{
    const std::string trimmedName(trimmed(name, Trim::whiteSpaceAndLineBreaks));
    // A name of spaces alone ends here with a finished future and leaves the chain of saves
    // untouched.
    if (trimmedName.empty())
        return QtFuture::makeReadyFuture();
    // The layout on screen now, whatever the tabs do while the store works.
    TabSet set{trimmedName, savedTabs(sides_.left()), savedTabs(sides_.right())};

    auto done = startedPromise();
    // Each save waits for the one before and leaves its own future for the next: with A, B and C
    // asked for in a row, B waits for A and C for B. The member starts out finished, so the first
    // save has nothing to wait for.
    const QFuture<void> previous = std::exchange(lastSave_, done->future());
    whenFinished(previous, this, [this, set = std::move(set), done] {
        runInBackground(
            this,
            [store = store_, set](std::stop_token) {
                // Stands outside the try block on purpose: an exception here must reach the
                // handler as a failed outcome, while one from the reload must not make a completed
                // save look failed.
                store->saveTabSet(set);
                SavedLayouts layouts;
                try {
                    layouts.reloaded = store->loadTabSets();
                } catch (const std::exception &) {
                    // The layout is saved; the list is empty until the next load that works.
                }
                return layouts;
            },
            [this, name = set.name, done](Outcome<SavedLayouts> outcome) {
                if (!outcome.succeeded()) {
                    emit said(AppMessage::operationFailure,
                              QString::fromStdString(outcome.error().message()));
                } else {
                    // Without a reloaded list the stored one becomes empty, yet the notice still
                    // follows, as the save itself worked.
                    setTabSets(std::move(outcome.value().reloaded).value_or(std::vector<TabSet>{}));
                    emit said(AppMessage::notice,
                              tr("Tab layout “%1” saved.").arg(QString::fromStdString(name)));
                }
                // Reached after a failure as well; a promise left open here would hold up every
                // later save.
                done->finish();
            });
    });
    return done->future();
}

std::size_t TabLayoutsController::tabsOnMissingServers(const TabSet &set) const
{
    std::unordered_set<Uuid> saved;
    for (const ConnectionProfile &profile : profiles_.profiles())
        saved.insert(profile.id());
    const std::vector<Uuid> missing = set.missingProfileIDs(saved);
    std::size_t count = 0;
    // Counts tabs and not servers: two tabs on the left and one on the right naming the same
    // missing server give 3. A tab without a profile is not counted.
    for (const auto *side : {&set.left, &set.right})
        count += std::ranges::count_if(*side, [&](const SavedTab &tab) {
            return tab.profileID && std::ranges::find(missing, *tab.profileID) != missing.end();
        });
    return count;
}

QFuture<void> TabLayoutsController::open(const TabSet &set)
{
    // Counted before any tab opens, so the notice reflects the profiles saved at the time of the
    // request.
    const std::size_t missing = tabsOnMissingServers(set);
    const std::string home = QDir::homePath().toStdString();
    auto done = startedPromise();
    // The right side starts only once the left has finished. The layout is captured by value,
    // since the caller's reference may be gone by then.
    whenFinished(sides_.left().openSavedTabs(set.left, home), this, [this, set, home, missing, done] {
        whenFinished(sides_.right().openSavedTabs(set.right, home), this, [this, set, missing, done] {
            // Emitted only after both sides are replaced, so a listener never sees one new side
            // beside one old one.
            emit tabsReplaced();
            if (missing > 0)
                emit said(
                    AppMessage::notice,
                    CountWords::counted("TabLayoutsController", static_cast<std::int64_t>(missing),
                                        "%1 tab in “%2” names a server that is no longer here; it opened "
                                        "on this computer instead.",
                                        "%1 tabs in “%2” name a server that is no longer here; they opened "
                                        "on this computer instead.")
                        .arg(QString::fromStdString(set.name)));
            done->finish();
        });
    });
    return done->future();
}

QFuture<void> TabLayoutsController::remove(const std::string &name)
{
    auto done = startedPromise();
    runInBackground(
        this,
        [store = store_, name](std::stop_token) {
            Removal removal;
            try {
                store->deleteTabSet(name);
            } catch (const std::exception &error) {
                // Kept as a value instead of thrown on, so the reload below runs after a refused
                // delete too.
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
        [this, done](Outcome<Removal> outcome) {
            Removal removal = outcome.succeeded() ? std::move(outcome.value()) : Removal{};
            // Refusal and list are handled apart: a refused delete with a good reload says the
            // failure and still stores the list just read.
            if (removal.failure)
                emit said(AppMessage::operationFailure, QString::fromStdString(*removal.failure));
            setTabSets(std::move(removal.reloaded).value_or(std::vector<TabSet>{}));
            done->finish();
        });
    return done->future();
}

} // namespace corvane
