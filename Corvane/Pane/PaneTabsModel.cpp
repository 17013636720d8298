/*
 * Owns the panes of one side as an ordered list with one selected index, and mirrors their state
 * in the settings. The operations that add, close or move tabs share one pattern: change tabs_,
 * emit the tabs signal, put the stored index right, then save. Listeners may run before the index
 * is corrected, so readers go through currentIndex(), which clamps it into the list. prepareTab()
 * connects a pane back to the model, so that later changes in the pane save the whole list again.
 * Listings run asynchronously, and the tabs are saved once more when they end.
 */
#include "Corvane/Pane/PaneTabsModel.h"
#include "Corvane/Pane/PaneTabState.h"

#include "Corvane/Pane/PaneDisplay.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "TransferCore/SideKey.h"
#include "TransferCore/UnicodeText.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>

namespace corvane {
namespace {

std::string keyWith(const std::string &storageKey, const char *suffix)
{
    return storageKey + suffix;
}

// "<key>:<direction>" split at every ":" with empty pieces dropped.
std::vector<std::string> sortPieces(const std::string &text)
{
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start <= text.size()) {
        // With no colon left, find gives npos and the min turns it into the end of the text, so
        // the last piece is cut by the same code. "name:asc" gives the ranges 0 to 4 and 5 to 8;
        // start then becomes 9, past the size of 8, and the loop ends.
        const std::size_t colon = std::min(text.find(':', start), text.size());
        if (colon > start)
            pieces.push_back(text.substr(start, colon - start));
        start = colon + 1;
    }
    return pieces;
}

// Where a tab is, for finding duplicates: the server (or this computer) and the folder.
std::string placeKey(const PaneModel &pane)
{
    // The line feed keeps the side and the folder apart in the key. NFC makes a folder name with a
    // composed accent equal to the same name with a decomposed one.
    return sideKey(pane.profile() ? std::optional(pane.profile()->id()) : std::nullopt) + "\n" +
           toNFC(pane.location());
}

} // namespace

PaneTabsModel::PaneTabsModel(std::string title, std::shared_ptr<FileService> service,
                             std::string defaultLocation, std::string storageKey, UserDefaults &defaults,
                             PaneFactories factories, QObject *parent)
    : QObject(parent), title_(std::move(title)), service_(std::move(service)),
      defaultLocation_(std::move(defaultLocation)), storageKey_(std::move(storageKey)), defaults_(defaults),
      factories_(std::move(factories))
{
    std::vector<std::string> locations = defaults_.textArray(storageKey_);
    if (locations.empty())
        locations.push_back(defaultLocation_);
    for (std::size_t index = 0; index < locations.size(); ++index)
        tabs_.push_back(
            restoreTab(defaults_, storageKey_, index, title_, service_, locations[index], factories_));
    // The panes are wired only after all of them are restored. A save() during the restoring would
    // write a partial list over the arrays that the later tabs are still read from.
    for (const auto &pane : tabs_)
        prepareTab(*pane);
}

PaneTabsModel::~PaneTabsModel()
{
    for (const auto &pane : tabs_)
        pane->shutDown();
}

std::unique_ptr<PaneModel> PaneTabsModel::restoreTab(UserDefaults &defaults, const std::string &storageKey,
                                                     std::size_t index, std::string title,
                                                     std::shared_ptr<FileService> service,
                                                     std::string location, PaneFactories factories)
{
    auto pane = std::make_unique<PaneModel>(std::move(title), std::move(service), std::move(location),
                                            defaults, std::move(factories));
    const auto locks = defaults.textArray(keyWith(storageKey, ".locks"));
    // Each array is checked on its own, since it may be shorter than the list of locations. A
    // missing element or an unknown text leaves the pane's own default.
    if (index < locks.size()) {
        if (const auto lock = parseEnum<TabLock>(locks[index]))
            pane->tabState().setLock(*lock);
    }
    const auto titles = defaults.textArray(keyWith(storageKey, ".titles"));
    if (index < titles.size() && !titles[index].empty())
        pane->tabState().setCustomTitle(titles[index]);
    const auto modes = defaults.textArray(keyWith(storageKey, ".modes"));
    if (index < modes.size()) {
        if (const auto mode = parseEnum<PaneViewMode>(modes[index]))
            pane->display().setViewMode(*mode);
    }
    const auto sorts = defaults.textArray(keyWith(storageKey, ".sorts"));
    if (index < sorts.size()) {
        const std::vector<std::string> pieces = sortPieces(sorts[index]);
        // A sort counts only with exactly two pieces and a known key. Any direction other than
        // "asc" means descending.
        if (pieces.size() == 2) {
            if (const auto key = parseEnum<PaneSortKey>(pieces[0])) {
                pane->display().setSortKey(*key);
                pane->display().setSortAscending(pieces[1] == "asc");
            }
        }
    }
    return pane;
}

std::int64_t PaneTabsModel::currentIndex() const
{
    // The cast comes before the subtraction because an unsigned 0 - 1 would wrap. The max keeps
    // the upper bound at 0 for an empty list, as clamp needs bounds in order. A stored index of 4
    // with 3 tabs reads as 2.
    const auto last = std::max<std::int64_t>(static_cast<std::int64_t>(tabs_.size()) - 1, 0);
    return std::clamp<std::int64_t>(storedIndex_, 0, last);
}

void PaneTabsModel::setStoredIndex(std::int64_t index)
{
    // Only emits and does not save, so callers that change the list save once themselves, after
    // the index is right.
    if (index == storedIndex_)
        return;
    storedIndex_ = index;
    emit changed(Field::storedIndex);
}

void PaneTabsModel::setCurrentIndex(std::int64_t index)
{
    const auto last = std::max<std::int64_t>(static_cast<std::int64_t>(tabs_.size()) - 1, 0);
    setStoredIndex(std::clamp<std::int64_t>(index, 0, last));
    save();
}

bool PaneTabsModel::isValid(std::int64_t index) const
{
    return index >= 0 && index < static_cast<std::int64_t>(tabs_.size());
}

std::optional<std::int64_t> PaneTabsModel::indexOf(const Uuid &id) const
{
    for (std::size_t index = 0; index < tabs_.size(); ++index) {
        if (tabs_[index]->id() == id)
            return static_cast<std::int64_t>(index);
    }
    return std::nullopt;
}

void PaneTabsModel::prepareTab(PaneModel &pane)
{
    pane.display().setShowsHiddenFiles(showsHiddenInNewTabs_());
    // The pane keeps these callbacks, so they hold weak pointers and do nothing once the model or
    // the pane is gone.
    const QPointer<PaneTabsModel> self(this);
    pane.tabState().setOnLocationChange([self] {
        if (self)
            self->save();
    });
    const QPointer<PaneModel> moved(&pane);
    pane.tabState().setOnMoved([self, moved](const std::string &from, const std::string &to) {
        // The selection is compared when the move happens, not when the pane was wired, so a move
        // in a tab in the background is not passed on.
        if (self && moved && &self->currentTab() == moved.data() && self->onCurrentTabMoved_)
            self->onCurrentTabMoved_(from, to);
    });
}

void PaneTabsModel::save()
{
    // All five arrays are filled in one pass, so element i of each belongs to tab i. restoreTab()
    // relies on this, which is why a tab without a title still adds an empty text. The selected
    // index is not among what is written.
    UserDefaults::Value modes = UserDefaults::Value::array();
    UserDefaults::Value sorts = UserDefaults::Value::array();
    UserDefaults::Value locations = UserDefaults::Value::array();
    UserDefaults::Value locks = UserDefaults::Value::array();
    UserDefaults::Value titles = UserDefaults::Value::array();
    for (const auto &pane : tabs_) {
        modes.push_back(toString(pane->display().viewMode()));
        sorts.push_back(std::string(toString(pane->display().sortKey())) +
                        (pane->display().sortAscending() ? ":asc" : ":desc"));
        locations.push_back(pane->localLocation());
        locks.push_back(toString(pane->tabState().lock()));
        titles.push_back(pane->tabState().customTitle().value_or(std::string()));
    }
    defaults_.set(keyWith(storageKey_, ".modes"), std::move(modes));
    defaults_.set(keyWith(storageKey_, ".sorts"), std::move(sorts));
    defaults_.set(storageKey_, std::move(locations));
    defaults_.set(keyWith(storageKey_, ".locks"), std::move(locks));
    defaults_.set(keyWith(storageKey_, ".titles"), std::move(titles));
}

std::unique_ptr<PaneModel> PaneTabsModel::makeTab(std::shared_ptr<FileService> service,
                                                  std::string location) const
{
    return std::make_unique<PaneModel>(title_, std::move(service), std::move(location), defaults_,
                                       factories_);
}

QFuture<void> PaneTabsModel::appendAndList(std::unique_ptr<PaneModel> pane)
{
    prepareTab(*pane);
    // The reference is taken before the pointer is moved into the list; the pane itself stays at
    // its address.
    PaneModel &added = *pane;
    tabs_.push_back(std::move(pane));
    emit changed(Field::tabs);
    setCurrentIndex(static_cast<std::int64_t>(tabs_.size()) - 1);
    // setCurrentIndex() has already saved the new tab, and this saves again after the listing.
    // With this model as context, the continuation runs on its thread and is dropped if the model
    // is destroyed first.
    return added.navigation().reload(false).then(this, [this] { save(); });
}

QFuture<void> PaneTabsModel::newTab()
{
    return appendAndList(makeTab(service_, currentTab().localLocation()));
}

QFuture<void> PaneTabsModel::openInNewTab(const std::string &path)
{
    const PaneModel &selected = currentTab();
    auto pane = makeTab(selected.service(), path);
    if (selected.isRemote()) {
        // A folder of a server opens as a server tab: never as a folder of this computer at a server path,
        // where the operations meant for this computer would act on this disk.
        pane->setProfile(selected.profile());
        pane->setRemoteTitle(selected.remoteTitle());
        pane->setIsRemote(true);
        // save() writes this folder for the tab, so it has to be set before appendAndList(), which
        // saves before the listing starts.
        pane->setLocalLocation(selected.localLocation());
        if (selected.navigation().showsDroppedConnection())
            pane->navigation().connectionDropped(selected.service());
    }
    return appendAndList(std::move(pane));
}

void PaneTabsModel::closeTab(std::int64_t index)
{
    if (tabs_.size() < 2 || !isValid(index))
        return;
    // Read before the erase, because currentIndex() clamps by the size of the list.
    const std::int64_t selected = currentIndex();
    // Taken out of the list but kept alive to the end of the method, so the pane still exists
    // while listeners handle the signal and while it shuts down.
    std::unique_ptr<PaneModel> closed = std::move(tabs_[static_cast<std::size_t>(index)]);
    tabs_.erase(tabs_.begin() + index);
    emit changed(Field::tabs);
    closed->shutDown();
    // With four tabs and index 2 selected, closing 0 gives 1, the same pane as before. Closing 2
    // keeps 2, now the right neighbour. When 3 is selected and closed, the min gives 2, the new
    // last tab. Closing a tab after the selected one changes no index.
    if (index < selected)
        setStoredIndex(selected - 1);
    else if (index == selected)
        setStoredIndex(std::min<std::int64_t>(selected, static_cast<std::int64_t>(tabs_.size()) - 1));
    save();
}

void PaneTabsModel::closeOtherTabs(std::int64_t index)
{
    if (!isValid(index))
        return;
    std::unique_ptr<PaneModel> kept = std::move(tabs_[static_cast<std::size_t>(index)]);
    for (const auto &pane : tabs_) {
        // The slot of the kept pane is null after the move above.
        if (pane)
            pane->shutDown();
    }
    tabs_.clear();
    tabs_.push_back(std::move(kept));
    emit changed(Field::tabs);
    setStoredIndex(0);
    save();
}

void PaneTabsModel::closeDuplicateTabs()
{
    const PaneModel *selected = &currentTab();
    // Starting with the selected tab's place makes an earlier tab at that place the duplicate. For
    // folders A, B, A, B with the third tab selected, the first and the last close; B and the
    // selected A remain, and the index becomes 1.
    std::set<std::string> seen{placeKey(*selected)};
    std::vector<std::unique_ptr<PaneModel>> kept;
    for (auto &pane : tabs_) {
        if (pane.get() == selected || seen.insert(placeKey(*pane)).second)
            kept.push_back(std::move(pane));
        else
            pane->shutDown();
    }
    // The closed panes are destroyed here. The pointer to the selected pane stays valid, since
    // only its ownership moved.
    tabs_ = std::move(kept);
    emit changed(Field::tabs);
    setStoredIndex(indexOf(selected->id()).value_or(0));
    save();
}

void PaneTabsModel::selectAdjacentTab(std::int64_t offset)
{
    const auto count = static_cast<std::int64_t>(tabs_.size());
    if (count <= 1)
        return;
    // The remainder of a negative number is negative in C++, so count is added before the second
    // remainder. With 3 tabs, going -1 from 0 gives (-1 + 3) % 3 = 2, and +1 from 2 gives 0.
    setCurrentIndex(((currentIndex() + offset) % count + count) % count);
}

void PaneTabsModel::moveTab(std::int64_t from, std::int64_t to)
{
    if (from == to || !isValid(from) || !isValid(to))
        return;
    // The selection is remembered by id because the move can shift its index.
    const Uuid selected = currentTab().id();
    std::unique_ptr<PaneModel> moving = std::move(tabs_[static_cast<std::size_t>(from)]);
    tabs_.erase(tabs_.begin() + from);
    emit changed(Field::tabs);
    // The target is the tab's index in the finished list, since the erase came first. Moving A
    // from 0 to 2 in A B C D leaves B C D and then gives B C A D.
    tabs_.insert(tabs_.begin() + to, std::move(moving));
    emit changed(Field::tabs);
    setStoredIndex(indexOf(selected).value_or(0));
    save();
}

QFuture<void> PaneTabsModel::openSavedTabs(const std::vector<SavedTab> &saved, const std::string &fallback)
{
    std::vector<SavedTab> wanted = saved;
    // The list must not become empty: currentTab() needs at least one pane.
    if (wanted.empty())
        wanted.push_back(SavedTab{fallback, TabLock::unlocked, std::nullopt});
    for (const auto &pane : tabs_)
        pane->shutDown();

    std::vector<std::unique_ptr<PaneModel>> built;
    for (const SavedTab &tab : wanted) {
        // A tab saved while it showed a server opens on this computer, at the fallback folder: its server
        // path read as a folder of this computer would be a different place.
        auto pane = makeTab(service_, tab.profileID ? fallback : tab.location);
        // The pane is not wired yet, so setting the lock here does not save the old list.
        pane->tabState().setLock(tab.lock);
        built.push_back(std::move(pane));
    }
    tabs_ = std::move(built);
    emit changed(Field::tabs);
    // Weak pointers, because a tab may be closed while the ones before it are still being listed.
    std::vector<QPointer<PaneModel>> toList;
    for (const auto &pane : tabs_) {
        prepareTab(*pane);
        toList.emplace_back(pane.get());
    }
    setCurrentIndex(0);

    auto done = std::make_shared<QPromise<void>>();
    done->start();
    QFuture<void> finished = done->future();
    listInTurn(std::move(toList), 0, std::move(done));
    return finished;
}

void PaneTabsModel::listInTurn(std::vector<QPointer<PaneModel>> panes, std::size_t next,
                               std::shared_ptr<QPromise<void>> done)
{
    while (next < panes.size() && !panes[next])
        ++next;
    // Saving comes before finishing, so the settings already hold the tabs when the returned
    // future finishes.
    if (next == panes.size()) {
        save();
        done->finish();
        return;
    }
    const auto step = [this, panes, next, done] { listInTurn(panes, next + 1, done); };
    // The same step follows a finished and a cancelled reload, so one cancelled listing does not
    // keep the later tabs from being listed. The step's copy of the shared promise keeps it alive
    // between listings.
    panes[next]->navigation().reload(false).then(this, step).onCanceled(this, step);
}

void PaneTabsModel::setShowsHiddenInNewTabs(std::function<bool()> answer)
{
    // prepareTab() calls this without testing it, so it must hold a function. Tabs already wired
    // are not changed.
    showsHiddenInNewTabs_ = std::move(answer);
    emit changed(Field::showsHiddenInNewTabs);
}

void PaneTabsModel::setOnCurrentTabMoved(
    std::function<void(const std::string &, const std::string &)> callback)
{
    onCurrentTabMoved_ = std::move(callback);
    emit changed(Field::onCurrentTabMoved);
}

void PaneTabsModel::setDraggedTab(std::optional<Uuid> tab)
{
    // Two empty optionals compare equal, so clearing twice emits once.
    if (tab == draggedTab_)
        return;
    draggedTab_ = tab;
    emit changed(Field::draggedTab);
}

void PaneTabsModel::setDropTargetIndex(std::optional<std::int64_t> index)
{
    if (index == dropTargetIndex_)
        return;
    dropTargetIndex_ = index;
    emit changed(Field::dropTargetIndex);
}

} // namespace corvane
