/*
 * Builds a pane out of its parts and holds the state they share: the place, the service, the
 * profile and the location to return to. The parts do not include each other's state but read it
 * through small functions that capture the pane, so they see current values at each call. Setters
 * update the state, run the effects on the parts and then emit, and changes of entries, display
 * and selection are passed on as the pane's own signals. Construction and destruction order
 * matter, since several parts hold references to others.
 */
#include "Corvane/Pane/PaneModel.h"

#include "Corvane/Pane/PaneDisplay.h"
#include "Corvane/Pane/PaneEntries.h"
#include "Corvane/Pane/PaneFlatView.h"
#include "Corvane/Pane/PaneFolderWatch.h"
#include "Corvane/Pane/PaneHistory.h"
#include "Corvane/Pane/PaneMarks.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Pane/PaneOperations.h"
#include "Corvane/Pane/PaneSelection.h"
#include "Corvane/Pane/PaneSizes.h"
#include "Corvane/Pane/PaneTabState.h"
#include "Corvane/Pane/PaneTypeAhead.h"
#include "Corvane/Pane/PaneViewState.h"
#include "Corvane/Pane/PaneWhereabouts.h"
#include "Corvane/Pane/StoredValue.h"
#include "TransferCore/PathSafety.h"
#include "TransferCore/PathText.h"

namespace corvane {
namespace {

// Where a pane is: a server's place follows the profile the pane shows it through. A server reached without a
// saved profile has no profile id and an empty endpoint.
Place placeFor(bool remote, const std::optional<ConnectionProfile> &profile, std::string path)
{
    if (!remote)
        return Place::thisMachine(std::move(path));
    if (!profile)
        return Place::onServer(Endpoint{}, std::nullopt, std::move(path));
    return Place::onServer(profile->endpoint, profile->id(), std::move(path));
}

PaneWhereabouts whereaboutsOf(const PaneModel &pane)
{
    // The functions capture the pane by reference and return its live state, so whoever holds them
    // must not outlive the pane.
    return {[&pane]() -> const Place & { return pane.place(); },
            [&pane]() -> const std::shared_ptr<FileService> & { return pane.service(); },
            [&pane] { return pane.beforeArchive().has_value(); },
            [&pane](const RemoteEntry &entry) { return pane.fullPath(entry); }};
}

PaneSelection::Sources selectionSources(const PaneModel &pane)
{
    return {[&pane]() -> const VisibleListing & { return pane.entries().visibleEntries(); },
            [&pane](const RemoteEntry &entry) { return pane.fullPath(entry); },
            [&pane]() -> const std::string & { return pane.location(); }};
}

// The visible entries follow the display's rules and, while only the marked entries show, the marks.
PaneEntries::Sources entriesSources(const PaneModel &pane)
{
    return {[&pane] {
                const PaneDisplay &display = pane.display();
                // Filled only while marked entries alone show. Otherwise it stays absent, and a
                // change of marks leaves the rules the same.
                std::optional<NameSet> marks;
                if (display.showsOnlyMarked())
                    marks = pane.selection().cursor().marks;
                return VisibleRules{display.showsHiddenFiles(), display.filter(), std::move(marks),
                                    display.sortKey(), display.sortAscending()};
            },
            [&pane] { return pane.sizes().version(); },
            [&pane]() -> const SortableSizes & { return pane.sizes().sortableSizes(); }};
}

} // namespace

// place_ copies `location` before localLocation_ moves from it. Members are initialised in the
// order they are declared, whatever the order written here, so place_ must stay declared first.
PaneModel::PaneModel(std::string title, std::shared_ptr<FileService> service, std::string location,
                     UserDefaults &defaults, PaneFactories factories, QObject *parent)
    : QObject(parent), id_(Uuid::random()), title_(std::move(title)), defaults_(defaults),
      factories_(std::move(factories)), place_(Place::thisMachine(location)),
      localLocation_(std::move(location)), service_(std::move(service))
{
    // The sources and hooks are read only after the constructor, once every part is there.
    selection_ = new PaneSelection(selectionSources(*this), this);
    // sizes_ and tabState_ do not exist yet at this point. The hooks capture `this`, so each
    // pointer is read when the hook runs, not now.
    display_ = new PaneDisplay({[this] { selection_->keepCursorValid({}); },
                                [this] { sizes_->measureAutomaticallyIfWanted(); },
                                [this] { tabState_->tellSavedStateChanged(); }},
                               this);
    entries_ = new PaneEntries(entriesSources(*this), this);
    // Needs the three parts made above, since it connects to their signals.
    tellAgain();
    history_ = new PaneHistory(this);
    typeAhead_ = new PaneTypeAhead(*selection_, *entries_, this);
    // Given no parent here, unlike the other parts; the destructor deletes it.
    navigation_ = new PaneNavigation(*this, factories_, defaults_);
    flat_ = new PaneFlatView(whereaboutsOf(*this),
                             {*entries_, *selection_, [this] { sizes_->stopMeasuring(); },
                              [this] { setBeforeArchive(std::nullopt); },
                              [this](std::string folder) {
                                  // The new location is set before the reload, so the folder is
                                  // listed with the pane already there.
                                  setLocation(std::move(folder));
                                  return navigation_->reload(false);
                              }},
                             this);
    sizes_ = new PaneSizes(whereaboutsOf(*this), *flat_, *entries_, defaults_, this);
    operations_ = new PaneOperations(whereaboutsOf(*this), *navigation_, *selection_, this);
    viewState_ = new PaneViewState(this);
    folderWatch_ = new PaneFolderWatch(
        whereaboutsOf(*this), {*flat_, *entries_, *selection_, *sizes_, [this] { emit folderListed(); }},
        defaults_, factories_, this);
    tabState_ = new PaneTabState([this]() -> const std::string & { return this->location(); }, this);
    marks_ = new PaneMarks(*selection_, *entries_, *display_, this);
    // Last, because restarting the watch may read any of the parts through the functions handed
    // out above.
    folderWatch_->restart();
}

// The changes of the entries, the display and the selection, told again as the pane's own.
void PaneModel::tellAgain()
{
    // Two-way choices here and below: whatever is not the first field is told as the second, so a
    // further field in either enum needs its own case.
    connect(entries_, &PaneEntries::changed, this, [this](PaneEntries::Field field) {
        emit changed(field == PaneEntries::Field::content ? Field::content : Field::unreadableNames);
    });
    connect(selection_, &PaneSelection::changed, this, [this](PaneSelection::Field field) {
        emit changed(field == PaneSelection::Field::cursor ? Field::cursor : Field::isOnParentRow);
    });
    // In the order of PaneDisplay::Field.
    static constexpr std::array<Field, 6> displayFields{Field::showsHiddenFiles, Field::showsOnlyMarked,
                                                        Field::filter,           Field::sortKey,
                                                        Field::sortAscending,    Field::viewMode};
    connect(display_, &PaneDisplay::changed, this, [this](PaneDisplay::Field field) {
        // The enum's value is the index, so a field added to PaneDisplay needs an entry at the
        // same position in the array.
        emit changed(displayFields[static_cast<std::size_t>(field)]);
    });
}

PaneModel::~PaneModel()
{
    // The parts go before the state they read.
    delete navigation_;
    delete marks_;
    delete tabState_;
    delete folderWatch_;
    delete viewState_;
    delete operations_;
    delete sizes_;
    delete flat_;
    delete typeAhead_;
    delete history_;
    delete entries_;
    delete display_;
    delete selection_;
}

// -- Setters. Each compares, stores, runs its hook and then emits when the value changed. --

std::string lastPathComponent(const std::string &path)
{
    // The platform names the root "/"; every other path its last component, trailing slashes ignored.
    const std::string_view last = PathText::lastComponent(path);
    // An empty component of a path that starts with "/" means the root; an empty path stays empty.
    return last.empty() && path.starts_with('/') ? std::string("/") : std::string(last);
}

void PaneModel::setLocation(std::string location)
{
    // Setting the same path again stops here, so it neither restarts the watch nor forgets the
    // last rename batch.
    if (!StoredValue::store(place_.location.path, std::move(location)))
        return;
    // These effects come before the signal, so listeners find the parts already adjusted to the
    // new folder.
    display_->setShowsOnlyMarked(false);
    operations_->setLastRenameBatch({});
    folderWatch_->restart();
    emit changed(Field::location);
}

void PaneModel::setLocalLocation(std::string location)
{
    if (StoredValue::store(localLocation_, std::move(location)))
        emit changed(Field::localLocation);
}

void PaneModel::setService(std::shared_ptr<FileService> service)
{
    // Stored and told without a comparison, so every call emits.
    service_ = std::move(service);
    emit changed(Field::service);
}

void PaneModel::setIsRemote(bool remote)
{
    // Taken before place_ is replaced, as the comparison is with the old place. The place is
    // rebuilt and the watch restarted even when the answer is no.
    const bool differs = remote != isRemote();
    place_ = placeFor(remote, profile_, place_.path());
    folderWatch_->restart();
    if (differs)
        emit changed(Field::isRemote);
}

void PaneModel::setProfile(std::optional<ConnectionProfile> profile)
{
    if (!StoredValue::store(profile_, std::move(profile)))
        return;
    // A server's place carries the profile's endpoint and id, so it is rebuilt with the path kept.
    // A local pane gets the same local place again.
    place_ = placeFor(isRemote(), profile_, place_.path());
    emit changed(Field::profile);
}

void PaneModel::setRemoteTitle(std::optional<std::string> title)
{
    if (StoredValue::store(remoteTitle_, std::move(title)))
        emit changed(Field::remoteTitle);
}

void PaneModel::setBeforeArchive(std::optional<ArchivePlace> place)
{
    beforeArchive_ = std::move(place);
    emit changed(Field::beforeArchive);
}

void PaneModel::request(Request request)
{
    emit requested(request);
}

std::optional<std::string> PaneModel::fullPath(const RemoteEntry &entry) const
{
    // In a flat listing the path is looked up by the entry's name instead of being joined to
    // location(); a name without a known path gives none.
    if (flat_->title()) {
        const auto found = flat_->paths().find(entry.name);
        return found == flat_->paths().end() ? std::nullopt : std::optional<std::string>(found->second);
    }
    return PathSafety::childPath(location(), entry.name);
}

std::array<std::string, 3> PaneModel::viewIdentity() const
{
    // Absent parts become empty strings: "/tmp" without a profile or flat listing gives {"",
    // "/tmp", ""}.
    return {profile_ ? profile_->id().toString() : std::string(), location(),
            flat_->title().value_or(std::string())};
}

SavedTab PaneModel::savedTab() const
{
    SavedTab tab;
    const PaneTabState &state = *tabState_;
    // A tab locked this way may wander, but is saved at its locked folder: locked at /a and now in
    // /a/b, it saves /a.
    tab.location = state.lock() == TabLock::lockedAllowingChanges && state.lockedLocation()
                       ? *state.lockedLocation()
                       : location();
    tab.lock = state.lock();
    if (profile_)
        tab.profileID = profile_->id();
    return tab;
}

bool isOnLocalDisk(const PaneModel &pane)
{
    // Inside an archive the entries are not files on disk, even when the pane is not remote.
    return !pane.isRemote() && !pane.beforeArchive();
}

// -- Owned work --

void PaneModel::toggleDirectoryTree()
{
    // Running loads are cancelled before the tree is released. Without a tree factory none is
    // made, yet the signal is still emitted.
    if (tree_) {
        tree_->cancelLoads();
        tree_.reset();
    } else if (factories_.tree) {
        tree_ = factories_.tree(location());
    }
    emit changed(Field::tree);
}

// Ends the work of the parts but deletes none of them; that is left to the destructor.
void PaneModel::shutDown()
{
    flat_->abandonWalk();
    sizes_->shutDown();
    typeAhead_->end();
    folderWatch_->shutDown();
}

} // namespace corvane
