#include "Corvane/Pane/PaneModel.h"

#include "Corvane/Pane/PaneFlatView.h"
#include "Corvane/Pane/PaneFolderWatch.h"
#include "Corvane/Pane/PaneHistory.h"
#include "Corvane/Pane/PaneMarks.h"
#include "Corvane/Pane/PaneOperations.h"
#include "Corvane/Pane/PaneSizes.h"
#include "Corvane/Pane/PaneTabState.h"
#include "Corvane/Pane/PaneTypeAhead.h"
#include "Corvane/Pane/PaneViewState.h"
#include "Corvane/Pane/StoredValue.h"
#include "TransferCore/PathText.h"

namespace corvane {

// The inputs the visible entries were computed from, and the result.
struct PaneModel::VisibleCache {
    struct Key {
        std::int64_t content = 0;
        std::int64_t sizes = 0;
        bool hidden = false;
        std::string filter;
        bool onlyMarked = false;
        std::optional<NameSet> marks; // only while onlyMarked
        SortKey sort = SortKey::name;
        bool ascending = true;

        friend bool operator==(const Key &, const Key &) = default;
    };
    Key key;
    std::shared_ptr<const Visible> visible;
};

const PreparedListing &PaneModel::prepared() const
{
    if (!prepared_)
        prepared_ = std::make_unique<PreparedListing>(content_->entries);
    return *prepared_;
}

const PaneModel::Visible &PaneModel::visibleEntries() const
{
    return *sharedVisibleEntries();
}

const std::shared_ptr<const PaneModel::Visible> &PaneModel::sharedVisibleEntries() const
{
    VisibleCache::Key key{contentVersion_,  sizes_->version(), showsHiddenFiles_, filter_,
                          showsOnlyMarked_, std::nullopt,      sortKey_,          sortAscending_};
    if (showsOnlyMarked_)
        key.marks = cursor_.marks;
    if (visibleCache_ && visibleCache_->key == key)
        return visibleCache_->visible;
    // Dropped first, so that the entries of a listing no longer shown can go before the new ones are made.
    visibleCache_.reset();
    const VisibleRules rules{key.hidden, key.filter, key.marks, key.sort, key.ascending};
    const std::vector<std::size_t> shown = prepared().visible(rules, sizes_->sortableSizes());
    const std::vector<RemoteEntry> &listed = content_->entries;
    auto visible = std::make_shared<Visible>();
    std::vector<std::uint32_t> order;
    order.reserve(shown.size());
    visible->names.reserve(shown.size());
    for (std::size_t index : shown) {
        order.push_back(static_cast<std::uint32_t>(index));
        visible->names.push_back(listed[index].name);
    }
    visible->entries =
        ShownEntries(std::shared_ptr<const std::vector<RemoteEntry>>(content_, &listed), std::move(order));
    visibleCache_ = std::make_unique<VisibleCache>(VisibleCache{std::move(key), std::move(visible)});
    return visibleCache_->visible;
}

PaneModel::PaneModel(std::string title, std::shared_ptr<FileService> service, std::string location,
                     UserDefaults &defaults, PaneFactories factories, QObject *parent)
    : QObject(parent), id_(Uuid::random()), title_(std::move(title)), defaults_(defaults),
      factories_(std::move(factories)), location_(location), localLocation_(std::move(location)),
      service_(std::move(service))
{
    history_ = new PaneHistory(this);
    typeAhead_ = new PaneTypeAhead(*this);
    flat_ = new PaneFlatView(*this);
    sizes_ = new PaneSizes(*this, defaults_);
    operations_ = new PaneOperations(*this);
    viewState_ = new PaneViewState(this);
    folderWatch_ = new PaneFolderWatch(*this, defaults_, factories_);
    tabState_ = new PaneTabState(*this);
    marks_ = new PaneMarks(*this);
    folderWatch_->restart();
}

PaneModel::~PaneModel()
{
    // The parts go before the state they read.
    delete marks_;
    delete tabState_;
    delete folderWatch_;
    delete viewState_;
    delete operations_;
    delete sizes_;
    delete flat_;
    delete typeAhead_;
    delete history_;
}

// -- Setters. Each compares, stores, runs its hook and then emits when the value changed. --

std::string lastPathComponent(const std::string &path)
{
    // The platform names the root "/"; every other path its last component, trailing slashes ignored.
    const std::string_view last = PathText::lastComponent(path);
    return last.empty() && path.starts_with('/') ? std::string("/") : std::string(last);
}

void PaneModel::setLocation(std::string location)
{
    if (!StoredValue::store(location_, std::move(location)))
        return;
    afterLocationChange();
    emit changed(Field::location);
}

void PaneModel::afterLocationChange()
{
    setShowsOnlyMarked(false);
    operations_->setLastRenameBatch({});
    folderWatch_->restart();
}

void PaneModel::setLocalLocation(std::string location)
{
    if (StoredValue::store(localLocation_, std::move(location)))
        emit changed(Field::localLocation);
}

void PaneModel::setService(std::shared_ptr<FileService> service)
{
    service_ = std::move(service);
    emit changed(Field::service);
}

void PaneModel::setIsRemote(bool remote)
{
    const bool differs = StoredValue::store(isRemote_, remote);
    folderWatch_->restart();
    if (differs)
        emit changed(Field::isRemote);
}

void PaneModel::setProfile(std::optional<ConnectionProfile> profile)
{
    if (StoredValue::store(profile_, std::move(profile)))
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

void PaneModel::setContent(Content content)
{
    const bool differs = !(content == *content_);
    prepared_.reset();
    visibleCache_.reset();
    content_ = std::make_shared<const Content>(std::move(content));
    ++contentVersion_;
    if (differs)
        emit changed(Field::content);
}

void PaneModel::setUnreadableNames(std::int64_t count)
{
    if (StoredValue::store(unreadableNames_, count))
        emit changed(Field::unreadableNames);
}

void PaneModel::setShowsHiddenFiles(bool shows)
{
    // Unlike the filter, showing fewer files leaves the cursor where it stands.
    if (!StoredValue::store(showsHiddenFiles_, shows))
        return;
    sizes_->measureAutomaticallyIfWanted();
    emit changed(Field::showsHiddenFiles);
}

void PaneModel::setShowsOnlyMarked(bool shows)
{
    const bool differs = StoredValue::store(showsOnlyMarked_, shows);
    keepCursorValid({});
    if (differs)
        emit changed(Field::showsOnlyMarked);
}

void PaneModel::setFilter(std::string filter)
{
    const bool differs = StoredValue::store(filter_, std::move(filter));
    keepCursorValid({});
    if (!differs)
        return;
    sizes_->measureAutomaticallyIfWanted();
    emit changed(Field::filter);
}

void PaneModel::setSortKey(SortKey key)
{
    const bool differs = StoredValue::store(sortKey_, key);
    tabState_->tellSavedStateChanged();
    if (differs)
        emit changed(Field::sortKey);
}

void PaneModel::setSortAscending(bool ascending)
{
    const bool differs = StoredValue::store(sortAscending_, ascending);
    tabState_->tellSavedStateChanged();
    if (differs)
        emit changed(Field::sortAscending);
}

void PaneModel::setViewMode(ViewMode mode)
{
    const bool differs = StoredValue::store(viewMode_, mode);
    tabState_->tellSavedStateChanged();
    if (differs)
        emit changed(Field::viewMode);
}

void PaneModel::request(Request request)
{
    emit requested(request);
}

void PaneModel::changeCursor(const std::function<void(ListingCursor &)> &change)
{
    // A change in place always notifies, whether or not the cursor ends up different.
    change(cursor_);
    setIsOnParentRow(false);
    emit changed(Field::cursor);
}

void PaneModel::setCursor(ListingCursor cursor)
{
    const bool differs = !(cursor_ == cursor);
    cursor_ = std::move(cursor);
    setIsOnParentRow(false);
    if (differs)
        emit changed(Field::cursor);
}

void PaneModel::setIsOnParentRow(bool onParentRow)
{
    if (StoredValue::store(isOnParentRow_, onParentRow))
        emit changed(Field::isOnParentRow);
}

// -- Owned work --

void PaneModel::toggleDirectoryTree()
{
    if (tree_) {
        tree_->cancelLoads();
        tree_.reset();
    } else if (factories_.tree) {
        tree_ = factories_.tree(location_);
    }
    emit changed(Field::tree);
}

void PaneModel::shutDown()
{
    flat_->abandonWalk();
    sizes_->shutDown();
    typeAhead_->end();
    folderWatch_->shutDown();
}

} // namespace corvane
