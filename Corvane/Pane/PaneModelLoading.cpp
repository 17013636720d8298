// The pane's spine: listing its location through its service, applying a listing, and every way the
// location changes, with the history kept for them.

#include "Corvane/Pane/PaneModel.h"

#include "Corvane/Connections/RemotePaths.h"
#include "Corvane/Pane/PaneArchive.h"
#include "Corvane/Preferences/Preferences.h"
#include "TransferCore/PathSafety.h"
#include "TransferCore/PathText.h"
#include "TransferCore/UnicodeText.h"

#include <QPromise>

#include <set>

namespace corvane {
namespace {

QFuture<void> nothingToWaitFor()
{
    return QtFuture::makeReadyFuture();
}

// An archive location "<archive path>!/<inner path>", split at its first "!/".
struct ArchiveLocation {
    std::string archive;
    std::string inner;
};

std::optional<ArchiveLocation> splitArchiveLocation(const std::string &location)
{
    const std::size_t mark = location.find("!/");
    if (mark == std::string::npos)
        return std::nullopt;
    return ArchiveLocation{location.substr(0, mark), location.substr(mark + 2)};
}

// The connection a finished connect ended with, or why none came.
Outcome<std::shared_ptr<FileService>> connectionOf(QFuture<std::shared_ptr<FileService>> &connected)
{
    try {
        if (connected.resultCount() == 0)
            connected.waitForFinished(); // rethrows the error the connect failed with
        else if (std::shared_ptr<FileService> service = connected.result())
            return Outcome<std::shared_ptr<FileService>>::success(std::move(service));
    } catch (const TransferError &error) {
        return Outcome<std::shared_ptr<FileService>>::failure(error);
    }
    return Outcome<std::shared_ptr<FileService>>::failure(
        TransferError(TransferErrorCategory::cancelled, std::nullopt, "cancelled"));
}

} // namespace

// -- Loading --

QFuture<void> PaneModel::reload(bool keepEntries)
{
    // A flat listing is never listed as a folder: a branch view on this computer is walked again, and
    // found items and a server's flat listing stay as they are.
    if (flatTitle_) {
        if (branchRoot_ && !profile_ && !isWalking_)
            startWalk(*flatTitle_, *branchRoot_, foundEntryIsFile);
        return nothingToWaitFor();
    }
    const bool keep =
        keepEntries && (content_.kind == Content::Kind::entries || content_.kind == Content::Kind::empty);
    if (!keep) {
        setContent(Content::loading());
        setUnreadableNames(0);
    }

    const std::int64_t ticket = refreshGeneration_.advance();
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();
    if (!showsDroppedConnection() || !factories_.liveService) {
        listLocation(ticket, keep, std::move(promise));
        return future;
    }
    factories_.liveService(*profile_).then(
        this, [this, ticket, keep, promise](QFuture<std::shared_ptr<FileService>> connected) {
            if (!refreshGeneration_.isCurrent(ticket)) {
                promise->finish();
                return;
            }
            Outcome<std::shared_ptr<FileService>> service = connectionOf(connected);
            if (!service.succeeded()) {
                applyListing(ticket, location_, keep, Outcome<ListingResult>::failure(service.error()));
                promise->finish();
                return;
            }
            droppedService_.reset();
            setService(service.value());
            listLocation(ticket, keep, promise);
        });
    return future;
}

void PaneModel::listLocation(std::int64_t ticket, bool keepEntries, std::shared_ptr<QPromise<void>> done)
{
    refreshRemoteFreeSpace();
    runInBackground(
        this,
        [service = service_, path = location_](std::stop_token stop) {
            return service->listDirectoryLenient(path, stop);
        },
        [this, ticket, service = service_, listed = location_, keepEntries,
         done = std::move(done)](const Outcome<ListingResult> &outcome) {
            if (!outcome.succeeded())
                noteListingFailure(service, outcome.error());
            applyListing(ticket, listed, keepEntries, outcome);
            if (refreshGeneration_.isCurrent(ticket))
                emit folderListed();
            done->finish();
        });
}

void PaneModel::applyListing(std::int64_t ticket, const std::string &listed, bool keptEntries,
                             const Outcome<ListingResult> &outcome)
{
    if (!refreshGeneration_.isCurrent(ticket))
        return;
    if (!outcome.succeeded()) {
        // A failure replaces the shown entries even when the refresh meant to keep them.
        setUnreadableNames(0);
        setContent(Content::failure(outcome.error()));
        resetAfterFreshLoad();
        return;
    }
    const ListingResult &result = outcome.value();
    setUnreadableNames(result.unreadable);
    Content fresh = Content::listing(result.entries);
    if (!keptEntries) {
        setContent(std::move(fresh));
        resetAfterFreshLoad();
        return;
    }

    if (!canonicallyEqual(location_, listed))
        return;
    const std::vector<std::string> previousOrder = visibleEntries().names;
    if (!(fresh == content_)) {
        Content old = content_;
        setContent(std::move(fresh));
        keepSizesOfUnchangedFolders(old);
        measureAutomaticallyIfWanted();
    }
    NameSet present;
    for (const RemoteEntry &entry : result.entries)
        present.insert(entry.name);
    const bool onParentRow = isOnParentRow_;
    changeCursor([&](ListingCursor &cursor) {
        NameSet vanished;
        for (const std::string &name : cursor.marks) {
            if (!present.contains(name))
                vanished.insert(name);
        }
        cursor.marks.erase(vanished);
    });
    setIsOnParentRow(onParentRow);
    keepCursorValid(previousOrder);
}

void PaneModel::noteListingFailure(const std::shared_ptr<FileService> &service, const TransferError &error)
{
    if (error.category() != TransferErrorCategory::network || !profile_ || beforeArchive_ ||
        !isSameInstance(service, service_))
        return;
    connectionDropped(service);
    if (factories_.connectionDropped)
        factories_.connectionDropped(*profile_, service);
}

void PaneModel::connectionDropped(const std::shared_ptr<FileService> &service)
{
    if (isSameInstance(service, service_) ||
        (beforeArchive_ && isSameInstance(service, beforeArchive_->service)))
        droppedService_ = service;
}

bool PaneModel::showsDroppedConnection() const
{
    // Compared by owner, so that a service made later at the same address is never taken for it.
    return profile_ && !beforeArchive_ && !droppedService_.owner_before(service_) &&
           !service_.owner_before(droppedService_);
}

void PaneModel::resetAfterFreshLoad()
{
    setCursor(ListingCursor(std::nullopt, {}));
    keepCursorValid({});
    endQuickSearch();
    stopMeasuring();
    setAutomaticSizesStopped(false);
    setDirectorySizes({});
    setSortableSizes({});
    measureAutomaticallyIfWanted();
}

// -- Following the disk --

void PaneModel::refreshAfterDiskChange()
{
    // The setting is read at every change, so switching it needs no new watcher.
    if (!defaults_.boolValue(PreferenceKeys::watchesFolders) || isRemote_ || flatTitle_ || isFollowingDisk_ ||
        (content_.kind != Content::Kind::entries && content_.kind != Content::Kind::empty))
        return;
    isFollowingDisk_ = true;
    runInBackground(
        this,
        [service = service_, path = location_](std::stop_token stop) {
            return service->listDirectory(path, stop);
        },
        [this, listed = location_](const Outcome<std::vector<RemoteEntry>> &outcome) {
            applyDiskListing(listed, outcome);
            isFollowingDisk_ = false;
        });
}

void PaneModel::applyDiskListing(const std::string &listed, const Outcome<std::vector<RemoteEntry>> &outcome)
{
    // A folder that cannot be listed strictly keeps its last listing on screen until a reload shows why.
    if (!outcome.succeeded() || !canonicallyEqual(location_, listed) || flatTitle_)
        return;
    emit folderListed();
    Content fresh = Content::listing(outcome.value());
    if (fresh == content_)
        return;
    const std::vector<std::string> previousOrder = visibleEntries().names;
    Content old = content_;
    setContent(std::move(fresh));
    keepCursorValid(previousOrder);
    keepSizesOfUnchangedFolders(old);
    measureAutomaticallyIfWanted();
}

void PaneModel::refreshRemoteFreeSpace()
{
    if (!isRemote_ || beforeArchive_) {
        setRemoteFreeBytes(std::nullopt);
        return;
    }
    runInBackground(
        this,
        [service = service_, path = location_](std::stop_token stop) {
            return service->freeSpace(path, stop);
        },
        [this, asked = location_](const Outcome<std::optional<std::int64_t>> &outcome) {
            if (outcome.succeeded() && canonicallyEqual(location_, asked))
                setRemoteFreeBytes(outcome.value());
        });
}

// -- Location changes --

bool PaneModel::refusedByLock(const std::string &path)
{
    if (lock_ != TabLock::locked || canonicallyEqual(path, location_))
        return false;
    addToCounter(Field::lockRefusal);
    return true;
}

QFuture<void> PaneModel::changeLocation(const std::string &path)
{
    if (refusedByLock(path))
        return nothingToWaitFor();
    const std::string previous = location_;
    setLocation(path);
    setInlineRenameName(std::nullopt);
    setFilter({});
    if (isRemote_) {
        if (profile_)
            rememberLastRemotePath(path);
    } else if (!beforeArchive_) {
        setLocalLocation(path);
    }
    callOnLocationChange();
    if (onMoved_)
        onMoved_(previous, path);
    if (tree_)
        tree_->resetRoot(path);
    return reload(false);
}

void PaneModel::rememberLastRemotePath(const std::string &path)
{
    RemotePaths::rememberLastRemotePath(defaults_, profile_->id(), path);
}

// The history steps run only once the lock has let the change through, so a refused change leaves the
// history as it was.
QFuture<void> PaneModel::navigate(const std::string &path)
{
    if (canonicallyEqual(path, location_) || refusedByLock(path))
        return nothingToWaitFor();
    history_.push_back(location_);
    emit changed(Field::history);
    setForwardHistory({});
    return changeLocation(path);
}

QFuture<void> PaneModel::goBack()
{
    return stepThroughHistory(Field::history, Field::forwardHistory);
}

QFuture<void> PaneModel::goForward()
{
    return stepThroughHistory(Field::forwardHistory, Field::history);
}

// Takes the last location of one history list, puts the current one on the other, and goes there.
QFuture<void> PaneModel::stepThroughHistory(Field from, Field to)
{
    std::vector<std::string> &source = from == Field::history ? history_ : forwardHistory_;
    std::vector<std::string> &target = to == Field::history ? history_ : forwardHistory_;
    if (source.empty() || refusedByLock(source.back()))
        return nothingToWaitFor();
    const std::string destination = source.back();
    source.pop_back();
    emit changed(from);
    target.push_back(location_);
    emit changed(to);
    return changeLocation(destination);
}

QFuture<void> PaneModel::goToEnclosingFolder()
{
    if (flatTitle_)
        return leaveFlatView();
    std::optional<std::string> enclosing;
    if (beforeArchive_) {
        if (const auto archive = splitArchiveLocation(location_)) {
            if (archive->inner.empty())
                return leaveArchive();
            if (PathText::folderOf(archive->inner).empty())
                enclosing = archive->archive + "!/";
        }
    }
    if (!enclosing)
        enclosing = PathText::folderOf(location_);
    if (enclosing->empty() || canonicallyEqual(*enclosing, location_) || refusedByLock(*enclosing))
        return nothingToWaitFor();
    const std::string left = lastPathComponent(location_);
    history_.push_back(location_);
    emit changed(Field::history);
    setForwardHistory({});
    return changeLocation(*enclosing).then(this, [this, left] { focusEntry(left); });
}

QFuture<void> PaneModel::goToRoot()
{
    if (const auto archive = splitArchiveLocation(location_); archive && beforeArchive_)
        return navigate(archive->archive + "!/");
    return navigate("/");
}

QFuture<void> PaneModel::open(const RemoteEntry &entry)
{
    if (entry.kind == RemoteEntry::Kind::file && !beforeArchive_ && isBrowsableArchive(entry.name)) {
        if (const auto path = fullPath(entry)) {
            return openArchive(*this, *path).then(this, [this](std::optional<std::string> failure) {
                setArchiveFailure(std::move(failure));
            });
        }
    }
    if (flatTitle_) {
        const auto found = flatPaths_.find(entry.name);
        if (found == flatPaths_.end())
            return nothingToWaitFor();
        const std::string target =
            entry.kind == RemoteEntry::Kind::directory ? found->second : PathText::folderOf(found->second);
        // Leaving lists the origin; the navigation's own listing supersedes it.
        leaveFlatView();
        return navigate(target);
    }
    if (entry.kind != RemoteEntry::Kind::directory)
        return nothingToWaitFor();
    const auto path = PathSafety::childPath(location_, entry.name);
    if (!path || refusedByLock(*path))
        return nothingToWaitFor();
    history_.push_back(location_);
    emit changed(Field::history);
    setForwardHistory({});
    return changeLocation(*path);
}

QFuture<void> PaneModel::attachService(std::shared_ptr<FileService> service, const std::string &location,
                                       const ConnectionProfile &profile)
{
    clearFlatState();
    setService(std::move(service));
    setProfile(profile);
    setLocation(location);
    setRemoteTitle(profile.name);
    setIsRemote(true);
    setHistory({});
    setForwardHistory({});
    return reload(false);
}

QFuture<void> PaneModel::leaveArchive()
{
    if (!beforeArchive_)
        return nothingToWaitFor();
    std::optional<std::string> archiveName;
    if (const auto archive = splitArchiveLocation(location_))
        archiveName = lastPathComponent(archive->archive);
    ArchivePlace place = *beforeArchive_;
    setBeforeArchive(std::nullopt);
    setService(std::move(place.service));
    setLocation(std::move(place.location));
    setCursor(ListingCursor(std::nullopt, {}));
    return reload(false).then(this, [this, archiveName] {
        if (archiveName)
            focusEntry(*archiveName);
    });
}

// -- Queries --

bool PaneModel::canGoUp() const
{
    if (flatTitle_ || beforeArchive_)
        return true;
    const std::string enclosing = PathText::folderOf(location_);
    return !enclosing.empty() && !canonicallyEqual(enclosing, location_);
}

std::vector<std::string> PaneModel::recentLocations() const
{
    constexpr std::size_t most = 10;
    std::set<std::string> seen{toNFC(location_)};
    std::vector<std::string> recent;
    for (auto earlier = history_.rbegin(); earlier != history_.rend() && recent.size() < most; ++earlier) {
        if (seen.insert(toNFC(*earlier)).second)
            recent.push_back(*earlier);
    }
    return recent;
}

std::array<std::string, 3> PaneModel::viewIdentity() const
{
    return {profile_ ? profile_->id().toString() : std::string(), location_,
            flatTitle_.value_or(std::string())};
}

std::optional<std::vector<std::string>> PaneModel::listedNames() const
{
    if (content_.kind != Content::Kind::entries)
        return std::nullopt;
    std::vector<std::string> names;
    names.reserve(content_.entries.size());
    for (const RemoteEntry &entry : content_.entries)
        names.push_back(entry.name);
    return names;
}

SavedTab PaneModel::savedTab() const
{
    SavedTab tab;
    tab.location = lock_ == TabLock::lockedAllowingChanges && lockedLocation_ ? *lockedLocation_ : location_;
    tab.lock = lock_;
    if (profile_)
        tab.profileID = profile_->id();
    return tab;
}

} // namespace corvane
