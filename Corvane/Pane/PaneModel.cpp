#include "Corvane/Pane/PaneModel.h"

#include "TransferCore/PathText.h"
#include "TransferCore/UnicodeText.h"

#include <algorithm>

namespace corvane {
namespace {

// Texts are equal when they differ at most in how their accented letters are composed.
bool sameValue(const std::string &lhs, const std::string &rhs)
{
    return canonicallyEqual(lhs, rhs);
}

bool sameValue(const std::optional<std::string> &lhs, const std::optional<std::string> &rhs)
{
    if (!lhs || !rhs)
        return lhs.has_value() == rhs.has_value();
    return sameValue(*lhs, *rhs);
}

bool sameValue(const std::vector<std::string> &lhs, const std::vector<std::string> &rhs)
{
    return std::equal(lhs.begin(), lhs.end(), rhs.begin(), rhs.end(),
                      [](const std::string &a, const std::string &b) { return sameValue(a, b); });
}

template <typename T> bool sameValue(const T &lhs, const T &rhs)
{
    return lhs == rhs;
}

} // namespace

template <typename T> bool PaneModel::assign(T &slot, T value)
{
    const bool differs = !sameValue(slot, value);
    slot = std::move(value);
    return differs;
}

PaneModel::PaneModel(std::string title, std::shared_ptr<FileService> service, std::string location,
                     UserDefaults &defaults, PaneFactories factories, QObject *parent)
    : QObject(parent), id_(Uuid::random()), title_(std::move(title)), defaults_(defaults),
      factories_(std::move(factories)), location_(location), localLocation_(std::move(location)),
      service_(std::move(service))
{
    quickSearchExpiry_.setSingleShot(true);
    quickSearchExpiry_.setInterval(quickSearchIdle);
    connect(&quickSearchExpiry_, &QTimer::timeout, this, &PaneModel::endQuickSearch);
    restartWatcher();
}

PaneModel::~PaneModel() = default;

// -- Setters. Each compares, stores, runs its hook and then emits when the value changed. --

std::string lastPathComponent(const std::string &path)
{
    // The platform names the root "/"; every other path its last component, trailing slashes ignored.
    const std::string_view last = PathText::lastComponent(path);
    return last.empty() && path.starts_with('/') ? std::string("/") : std::string(last);
}

void PaneModel::setLocation(std::string location)
{
    if (!assign(location_, std::move(location)))
        return;
    afterLocationChange();
    emit changed(Field::location);
}

void PaneModel::afterLocationChange()
{
    setShowsOnlyMarked(false);
    setLastRenameBatch({});
    restartWatcher();
}

void PaneModel::setLocalLocation(std::string location)
{
    if (assign(localLocation_, std::move(location)))
        emit changed(Field::localLocation);
}

void PaneModel::setService(std::shared_ptr<FileService> service)
{
    service_ = std::move(service);
    emit changed(Field::service);
}

void PaneModel::setIsRemote(bool remote)
{
    const bool differs = assign(isRemote_, remote);
    restartWatcher();
    if (differs)
        emit changed(Field::isRemote);
}

void PaneModel::setProfile(std::optional<ConnectionProfile> profile)
{
    if (assign(profile_, std::move(profile)))
        emit changed(Field::profile);
}

void PaneModel::setRemoteTitle(std::optional<std::string> title)
{
    if (assign(remoteTitle_, std::move(title)))
        emit changed(Field::remoteTitle);
}

void PaneModel::setBeforeArchive(std::optional<ArchivePlace> place)
{
    beforeArchive_ = std::move(place);
    emit changed(Field::beforeArchive);
}

void PaneModel::setHistory(std::vector<std::string> history)
{
    if (assign(history_, std::move(history)))
        emit changed(Field::history);
}

void PaneModel::setForwardHistory(std::vector<std::string> history)
{
    if (assign(forwardHistory_, std::move(history)))
        emit changed(Field::forwardHistory);
}

void PaneModel::setLock(TabLock lock)
{
    const bool differs = assign(lock_, lock);
    afterLockAssignment();
    if (differs)
        emit changed(Field::lock);
}

void PaneModel::afterLockAssignment()
{
    if (lock_ == TabLock::unlocked)
        setLockedLocation(std::nullopt);
    else if (!lockedLocation_)
        setLockedLocation(location_);
    callOnLocationChange();
}

void PaneModel::setLockedLocation(std::optional<std::string> location)
{
    if (assign(lockedLocation_, std::move(location)))
        emit changed(Field::lockedLocation);
}

void PaneModel::setCustomTitle(std::optional<std::string> title)
{
    if (assign(customTitle_, std::move(title)))
        emit changed(Field::customTitle);
}

std::string PaneModel::displayTitle() const
{
    if (customTitle_ && !customTitle_->empty())
        return *customTitle_;
    return lastPathComponent(location_);
}

void PaneModel::setContent(Content content)
{
    const bool differs = assign(content_, std::move(content));
    ++contentVersion_;
    prepared_.reset();
    if (differs)
        emit changed(Field::content);
}

void PaneModel::setUnreadableNames(std::int64_t count)
{
    if (assign(unreadableNames_, count))
        emit changed(Field::unreadableNames);
}

void PaneModel::setShowsHiddenFiles(bool shows)
{
    // Unlike the filter, showing fewer files leaves the cursor where it stands.
    if (!assign(showsHiddenFiles_, shows))
        return;
    measureAutomaticallyIfWanted();
    emit changed(Field::showsHiddenFiles);
}

void PaneModel::setShowsOnlyMarked(bool shows)
{
    const bool differs = assign(showsOnlyMarked_, shows);
    keepCursorValid({});
    if (differs)
        emit changed(Field::showsOnlyMarked);
}

void PaneModel::setFilter(std::string filter)
{
    const bool differs = assign(filter_, std::move(filter));
    keepCursorValid({});
    if (!differs)
        return;
    measureAutomaticallyIfWanted();
    emit changed(Field::filter);
}

void PaneModel::setSortKey(SortKey key)
{
    const bool differs = assign(sortKey_, key);
    callOnLocationChange();
    if (differs)
        emit changed(Field::sortKey);
}

void PaneModel::setSortAscending(bool ascending)
{
    const bool differs = assign(sortAscending_, ascending);
    callOnLocationChange();
    if (differs)
        emit changed(Field::sortAscending);
}

void PaneModel::setViewMode(ViewMode mode)
{
    const bool differs = assign(viewMode_, mode);
    callOnLocationChange();
    if (differs)
        emit changed(Field::viewMode);
}

std::int64_t PaneModel::counter(Field field) const
{
    const auto found = counters_.find(field);
    return found == counters_.end() ? 0 : found->second;
}

void PaneModel::setCounter(Field field, std::int64_t value)
{
    std::int64_t &slot = counters_[field];
    if (assign(slot, value))
        emit changed(field);
}

void PaneModel::addToCounter(Field field)
{
    ++counters_[field];
    emit changed(field);
}

void PaneModel::setMaskRequest(std::optional<MaskRequest> request)
{
    if (assign(maskRequest_, request))
        emit changed(Field::maskRequest);
}

void PaneModel::setInlineRenameName(std::optional<std::string> name)
{
    if (assign(inlineRenameName_, std::move(name)))
        emit changed(Field::inlineRenameName);
}

void PaneModel::setBriefRows(std::int64_t rows)
{
    if (assign(briefRows_, rows))
        emit changed(Field::briefRows);
}

void PaneModel::setThumbnailColumns(std::int64_t columns)
{
    if (assign(thumbnailColumns_, columns))
        emit changed(Field::thumbnailColumns);
}

void PaneModel::setArchiveFailure(std::optional<std::string> failure)
{
    if (assign(archiveFailure_, std::move(failure)))
        emit changed(Field::archiveFailure);
}

void PaneModel::setOnLocationChange(std::function<void()> callback)
{
    onLocationChange_ = std::move(callback);
    emit changed(Field::onLocationChange);
}

void PaneModel::setOnMoved(std::function<void(const std::string &, const std::string &)> callback)
{
    onMoved_ = std::move(callback);
    emit changed(Field::onMoved);
}

void PaneModel::callOnLocationChange()
{
    if (onLocationChange_)
        onLocationChange_();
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
    if (assign(isOnParentRow_, onParentRow))
        emit changed(Field::isOnParentRow);
}

void PaneModel::setStoredSelection(std::optional<NameSet> selection)
{
    if (assign(storedSelection_, std::move(selection)))
        emit changed(Field::storedSelection);
}

void PaneModel::setFlatTitle(std::optional<std::string> title)
{
    if (assign(flatTitle_, std::move(title)))
        emit changed(Field::flatTitle);
}

void PaneModel::setFlatPaths(std::map<std::string, std::string> paths)
{
    if (assign(flatPaths_, std::move(paths)))
        emit changed(Field::flatPaths);
}

void PaneModel::setFlatOrigin(std::optional<std::string> origin)
{
    if (assign(flatOrigin_, std::move(origin)))
        emit changed(Field::flatOrigin);
}

void PaneModel::setBranchRoot(std::optional<std::string> root)
{
    if (assign(branchRoot_, std::move(root)))
        emit changed(Field::branchRoot);
}

void PaneModel::setIsWalking(bool walking)
{
    if (assign(isWalking_, walking))
        emit changed(Field::isWalking);
}

void PaneModel::setWalkNote(std::optional<std::string> note)
{
    if (assign(walkNote_, std::move(note)))
        emit changed(Field::walkNote);
}

void PaneModel::setDirectorySizes(DirectorySizes sizes)
{
    if (assign(directorySizes_, std::move(sizes)))
        emit changed(Field::directorySizes);
}

void PaneModel::setSortableSizes(SortableSizes sizes)
{
    const bool differs = assign(sortableSizes_, std::move(sizes));
    ++sizesVersion_;
    if (differs)
        emit changed(Field::sortableSizes);
}

void PaneModel::setIsMeasuring(bool measuring)
{
    if (assign(isMeasuring_, measuring))
        emit changed(Field::isMeasuring);
}

void PaneModel::setMeasuringIsAutomatic(bool automatic)
{
    if (assign(measuringIsAutomatic_, automatic))
        emit changed(Field::measuringIsAutomatic);
}

void PaneModel::setAutomaticSizesStopped(bool stopped)
{
    if (assign(automaticSizesStopped_, stopped))
        emit changed(Field::automaticSizesStopped);
}

void PaneModel::setLastRenameBatch(std::vector<std::pair<std::string, std::string>> renames)
{
    lastRenameBatch_ = std::move(renames);
    emit changed(Field::lastRenameBatch);
}

void PaneModel::setRemoteFreeBytes(std::optional<std::int64_t> bytes)
{
    if (assign(remoteFreeBytes_, bytes))
        emit changed(Field::remoteFreeBytes);
}

void PaneModel::setQuickSearch(std::string text)
{
    if (assign(quickSearch_, std::move(text)))
        emit changed(Field::quickSearch);
}

void PaneModel::setQuickSearchFailed(bool failed)
{
    if (assign(quickSearchFailed_, failed))
        emit changed(Field::quickSearchFailed);
}

// -- Owned work --

void PaneModel::restartWatcher()
{
    watcher_.reset();
    // Only a folder on this computer is watched; an archive location is no folder on disk.
    if (isRemote_ || beforeArchive_ || !factories_.watcher)
        return;
    QPointer<PaneModel> pane(this);
    watcher_ = factories_.watcher(location_, [pane] {
        if (pane)
            pane->refreshAfterDiskChange();
    });
}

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
    abandonWalk();
    stopMeasuring();
    volumeCheck_.advance();
    quickSearchExpiry_.stop();
    watcher_.reset();
}

} // namespace corvane
