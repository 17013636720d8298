// The pane's spine: listing its location through its service, applying a listing, and every way the
// location changes, with the history kept for them.

#include "Corvane/Pane/PaneModel.h"

#include "Corvane/Connections/RemotePaths.h"
#include "Corvane/Pane/PaneArchive.h"
#include "Corvane/Pane/PaneFlatView.h"
#include "Corvane/Pane/PaneFolderWatch.h"
#include "Corvane/Pane/PaneHistory.h"
#include "Corvane/Pane/PaneSizes.h"
#include "Corvane/Pane/PaneTabState.h"
#include "Corvane/Pane/PaneTypeAhead.h"
#include "Corvane/Pane/PaneViewState.h"
#include "Corvane/Preferences/Preferences.h"
#include "TransferCore/Listing/LinkTargets.h"
#include "TransferCore/PathSafety.h"
#include "TransferCore/PathText.h"
#include "TransferCore/UnicodeText.h"

#include <QPromise>

namespace corvane {
namespace {

// Lists the pane's location in the background and applies the result, and carries out the moves
// that lead to a new listing. Moves within a service pass the tab lock, record the history and
// meet in changeLocation(), while attachService() and leaveArchive() set the place themselves;
// both ways end in reload(). Each reload takes a ticket from refreshGeneration_, and a result
// whose ticket is no longer current is dropped. A network failure marks the connection in
// droppedService_, and the next reload then asks factories_.liveService for a live one before it
// lists. Moves that are refused or lead nowhere return a finished future, so callers can chain on
// it.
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
    // "/x/a.zip!/docs/old" gives "/x/a.zip" and "docs/old"; "/x/a.zip!/" gives an empty inner
    // path, which stands for the top of the archive.
    return ArchiveLocation{location.substr(0, mark), location.substr(mark + 2)};
}

// The connection a finished connect ended with, or why none came.
Outcome<std::shared_ptr<FileService>> connectionOf(QFuture<std::shared_ptr<FileService>> &connected)
{
    // A connect that finished without a result or an error, and one that delivered a null service,
    // both fall through to the cancelled error at the end.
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
    if (const PaneFlatView &flat = *flat_; flat.title()) {
        // A walk still running goes on instead of starting over. The future returned below does
        // not wait for a walk started here.
        if (flat.branchRoot() && !profile_ && !flat.isWalking())
            flat_->startWalk(*flat.title(), *flat.branchRoot(), PaneFlatView::foundEntryIsFile);
        return nothingToWaitFor();
    }
    // Only a finished listing, even an empty one, can be kept; after a failure or during loading
    // the pane shows loading again.
    const bool keep =
        keepEntries && (content_->kind == Content::Kind::entries || content_->kind == Content::Kind::empty);
    if (!keep) {
        setContent(Content::loading());
        setUnreadableNames(0);
    }

    // Taking a ticket outdates the earlier ones: if a second reload starts while the first is
    // still listing, the first result is dropped whichever comes back first.
    const std::int64_t ticket = refreshGeneration_.advance();
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    // This future also finishes when the ticket was superseded, so a continuation on it cannot
    // assume that this very listing is shown.
    QFuture<void> future = promise->future();
    if (!showsDroppedConnection() || !factories_.liveService) {
        listLocation(ticket, keep, std::move(promise));
        return future;
    }
    // showsDroppedConnection() holds only with a profile, so profile_ can be dereferenced here.
    factories_.liveService(*profile_).then(
        this, [this, ticket, keep, promise](QFuture<std::shared_ptr<FileService>> connected) {
            // Another reload took over during the connect: the new service is not installed, but
            // the promise still finishes so that nobody waits on it forever.
            if (!refreshGeneration_.isCurrent(ticket)) {
                promise->finish();
                return;
            }
            Outcome<std::shared_ptr<FileService>> service = connectionOf(connected);
            if (!service.succeeded()) {
                // droppedService_ stays set on this path, so the next reload tries to connect
                // again.
                applyListing(ticket, location_, keep, Outcome<ListingResult>::failure(service.error()));
                promise->finish();
                return;
            }
            droppedService_.reset();
            // Must come before listLocation(), which takes its service from service_.
            setService(service.value());
            listLocation(ticket, keep, promise);
        });
    return future;
}

void PaneModel::listLocation(std::int64_t ticket, bool keepEntries, std::shared_ptr<QPromise<void>> done)
{
    folderWatch_->refreshRemoteFreeSpace();
    // The work holds its own copies of the service and the path: it does not read the pane from
    // another thread, and the service stays alive until the listing is done.
    runInBackground(
        this,
        [service = service_, path = location_](std::stop_token stop) {
            ListingResult listed = service->listDirectoryLenient(path, stop);
            // This uses the service as well, so it runs here in the background instead of holding
            // up the GUI thread.
            LinkTargets::fill(*service, path, listed.entries, stop);
            return listed;
        },
        [this, ticket, service = service_, listed = location_, keepEntries,
         done = std::move(done)](Outcome<ListingResult> outcome) {
            // Runs before the ticket is looked at, so a superseded listing can still report a
            // dropped connection, and before outcome is moved away.
            if (!outcome.succeeded())
                noteListingFailure(service, outcome.error());
            applyListing(ticket, listed, keepEntries, std::move(outcome));
            // applyListing() does not say whether it dropped the outcome, so the ticket is tested
            // again. A failed listing emits the signal too.
            if (refreshGeneration_.isCurrent(ticket))
                emit folderListed();
            done->finish();
        });
}

void PaneModel::applyListing(std::int64_t ticket, const std::string &listed, bool keptEntries,
                             Outcome<ListingResult> outcome)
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
    ListingResult &result = outcome.value();
    setUnreadableNames(result.unreadable);
    Content fresh = Content::listing(std::move(result.entries));
    // A fresh load forgets cursor, type-ahead and sizes; a kept one goes on below and carries
    // cursor and marks over to the new entries.
    if (!keptEntries) {
        setContent(std::move(fresh));
        resetAfterFreshLoad();
        return;
    }

    // setLocation() can change the location without a new ticket, so the listed path is compared
    // as well before kept entries are replaced.
    if (!canonicallyEqual(location_, listed))
        return;
    // Read before setContent() changes what is visible; keepCursorValid() needs the order the
    // cursor stood in.
    const std::vector<std::string> previousOrder = visibleEntries().names;
    if (!(fresh == *content_)) {
        // Holds the old content past setContent(), because the sizes are compared with it
        // afterwards.
        const std::shared_ptr<const Content> old = content_;
        setContent(std::move(fresh));
        sizes_->keepSizesOfUnchangedFolders(*old);
        sizes_->measureAutomaticallyIfWanted();
    }
    // Built from all listed entries, not only the visible ones, so a filter does not cost an entry
    // its mark in this step. With a, b and c marked and only a and c listed, b alone loses its
    // mark.
    NameSet present;
    for (const RemoteEntry &entry : content_->entries)
        present.insert(entry.name);
    const bool onParentRow = isOnParentRow_;
    changeCursor([&](ListingCursor &cursor) {
        // The names are gathered first and erased after the loop, so that the set is not changed
        // while it is walked.
        NameSet vanished;
        for (const std::string &name : cursor.marks) {
            if (!present.contains(name))
                vanished.insert(name);
        }
        cursor.marks.erase(vanished);
    });
    // Restored before keepCursorValid(), which reads the flag in order to preserve it.
    setIsOnParentRow(onParentRow);
    keepCursorValid(previousOrder);
}

void PaneModel::noteListingFailure(const std::shared_ptr<FileService> &service, const TransferError &error)
{
    // Only a network error on the profile's own connection counts: not one inside an archive, and
    // not one from a service the pane has since replaced.
    if (error.category() != TransferErrorCategory::network || !profile_ || beforeArchive_ ||
        !isSameInstance(service, service_))
        return;
    // Marked before the hook is called, so a reload started from the hook already looks for a live
    // connection.
    connectionDropped(service);
    if (factories_.connectionDropped)
        factories_.connectionDropped(*profile_, service);
}

void PaneModel::connectionDropped(const std::shared_ptr<FileService> &service)
{
    // The server beneath an open archive can be marked too. It has no effect while the archive is
    // open; leaveArchive() puts that service back, and its reload then reconnects.
    if (isSameInstance(service, service_) ||
        (beforeArchive_ && isSameInstance(service, beforeArchive_->service)))
        droppedService_ = service;
}

// Two pointers have the same owner when neither orders before the other, hence the two negated
// tests.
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
    typeAhead_->end();
    sizes_->reset();
}

// -- Location changes --

bool PaneModel::refusedByLock(const std::string &path)
{
    // Only TabLock::locked refuses; lockedAllowingChanges lets the move through. As a refusal also
    // sends a request to the view, ask only when a move is really meant.
    if (tabState_->lock() != TabLock::locked || canonicallyEqual(path, location_))
        return false;
    request(Request::lockRefusal);
    return true;
}

QFuture<void> PaneModel::changeLocation(const std::string &path)
{
    if (refusedByLock(path))
        return nothingToWaitFor();
    // Copied before setLocation() overwrites it; tellMoved() needs both ends of the move.
    const std::string previous = location_;
    setLocation(path);
    viewState_->setInlineRenameName(std::nullopt);
    setFilter({});
    if (isRemote_) {
        if (profile_)
            rememberLastRemotePath(path);
    } else if (!beforeArchive_) {
        // Not done inside an archive, so an "archive!/inner" path does not become the local
        // folder.
        setLocalLocation(path);
    }
    tabState_->tellSavedStateChanged();
    tabState_->tellMoved(previous, path);
    if (tree_)
        tree_->resetRoot(path);
    return reload(false);
}

void PaneModel::rememberLastRemotePath(const std::string &path)
{
    // Needs profile_ to be set; changeLocation() tests it before the call.
    RemotePaths::rememberLastRemotePath(defaults_, profile_->id(), path);
}

// The history steps run only once the lock has let the change through, so a refused change leaves the
// history as it was.
QFuture<void> PaneModel::navigate(const std::string &path)
{
    if (canonicallyEqual(path, location_) || refusedByLock(path))
        return nothingToWaitFor();
    return leaveTo(path);
}

QFuture<void> PaneModel::leaveTo(const std::string &path)
{
    // Must come before changeLocation(), which overwrites the location being recorded.
    history_->leave(location_);
    return changeLocation(path);
}

QFuture<void> PaneModel::goBack()
{
    return stepThroughHistory(true);
}

QFuture<void> PaneModel::goForward()
{
    return stepThroughHistory(false);
}

// Takes the last location of one history list, puts the current one on the other, and goes there.
QFuture<void> PaneModel::stepThroughHistory(bool back)
{
    const std::vector<std::string> &source = back ? history_->earlier() : history_->later();
    // The lock is asked about the step's destination while both lists are still untouched.
    if (source.empty() || refusedByLock(source.back()))
        return nothingToWaitFor();
    // With /a and /b earlier and /c shown, going back leads to /b, leaves /a earlier and puts /c
    // on the later list.
    return changeLocation(history_->step(back, location_));
}

QFuture<void> PaneModel::goToEnclosingFolder()
{
    if (flat_->title())
        return flat_->leave();
    std::optional<std::string> enclosing;
    if (beforeArchive_) {
        if (const auto archive = splitArchiveLocation(location_)) {
            // Already at the top of the archive, so going up leaves it.
            if (archive->inner.empty())
                return leaveArchive();
            // From "/x/a.zip!/docs" the way up is "/x/a.zip!/"; the closing "!/" is kept so that
            // splitArchiveLocation() still recognises the place.
            if (PathText::folderOf(archive->inner).empty())
                enclosing = archive->archive + "!/";
        }
    }
    if (!enclosing)
        enclosing = PathText::folderOf(location_);
    if (enclosing->empty() || canonicallyEqual(*enclosing, location_) || refusedByLock(*enclosing))
        return nothingToWaitFor();
    // Taken before the move, so that the cursor can land on the folder just left once its parent
    // is listed.
    const std::string left = lastPathComponent(location_);
    return leaveTo(*enclosing).then(this, [this, left] { focusEntry(left); });
}

QFuture<void> PaneModel::goToRoot()
{
    // Both tests are needed: a plain folder named "odd!" also gives a path with "!/" in it, as in
    // "/odd!/sub".
    if (const auto archive = splitArchiveLocation(location_); archive && beforeArchive_)
        return navigate(archive->archive + "!/");
    return navigate("/");
}

QFuture<void> PaneModel::open(const RemoteEntry &entry)
{
    // Inside an archive this is skipped, so an archive within an archive is not opened as one.
    if (entry.kind == RemoteEntry::Kind::file && !beforeArchive_ && isBrowsableArchive(entry.name)) {
        if (const auto path = fullPath(entry)) {
            return openArchive(*this, *path).then(this, [this](std::optional<std::string> failure) {
                viewState_->setArchiveFailure(std::move(failure));
            });
        }
    }
    if (flat_->title()) {
        const auto found = flat_->paths().find(entry.name);
        if (found == flat_->paths().end())
            return nothingToWaitFor();
        // Copied before leave(), since found points into the paths of the flat listing. A folder
        // leads to itself, a file to the folder that holds it.
        const std::string target =
            entry.kind == RemoteEntry::Kind::directory ? found->second : PathText::folderOf(found->second);
        // Leaving lists the origin; the navigation's own listing supersedes it.
        flat_->leave();
        // If the target is the very folder that leaving returned to, navigate() starts nothing and
        // the listing begun by leave() stands.
        return navigate(target);
    }
    // A link to a folder opens as that folder, under the link's own path, as the desktop's file managers
    // open one.
    if (!entry.leadsToFolder())
        return nothingToWaitFor();
    const auto path = PathSafety::childPath(location_, entry.name);
    if (!path || refusedByLock(*path))
        return nothingToWaitFor();
    return leaveTo(*path);
}

QFuture<void> PaneModel::attachService(std::shared_ptr<FileService> service, const std::string &location,
                                       const ConnectionProfile &profile)
{
    // Goes past changeLocation(), so the tab lock is not asked and the place left is not recorded.
    flat_->clear();
    setService(std::move(service));
    setProfile(profile);
    setLocation(location);
    setRemoteTitle(profile.name);
    setIsRemote(true);
    // The recorded paths belong to the former service and would lead astray on the new one.
    history_->setEarlier({});
    history_->setLater({});
    return reload(false);
}

QFuture<void> PaneModel::leaveArchive()
{
    if (!beforeArchive_)
        return nothingToWaitFor();
    std::optional<std::string> archiveName;
    if (const auto archive = splitArchiveLocation(location_))
        archiveName = lastPathComponent(archive->archive);
    // Copied because the next line empties beforeArchive_. That has to happen before the reload:
    // while it is set, showsDroppedConnection() is false and a dropped server would not be
    // reconnected.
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
    // Going up then means leaving the flat listing or the archive, which works even where the path
    // has no enclosing folder. The tab lock is not considered here.
    if (flat_->title() || beforeArchive_)
        return true;
    const std::string enclosing = PathText::folderOf(location_);
    return !enclosing.empty() && !canonicallyEqual(enclosing, location_);
}

std::vector<std::string> PaneModel::recentLocations() const
{
    return history_->recent(location_);
}

std::array<std::string, 3> PaneModel::viewIdentity() const
{
    return {profile_ ? profile_->id().toString() : std::string(), location_,
            flat_->title().value_or(std::string())};
}

std::optional<std::vector<std::string>> PaneModel::listedNames() const
{
    // An empty folder gives no value here, just like loading or a failure, rather than an empty
    // list.
    if (content_->kind != Content::Kind::entries)
        return std::nullopt;
    std::vector<std::string> names;
    names.reserve(content_->entries.size());
    for (const RemoteEntry &entry : content_->entries)
        names.push_back(entry.name);
    return names;
}

SavedTab PaneModel::savedTab() const
{
    SavedTab tab;
    const PaneTabState &state = *tabState_;
    // A tab locked at /work that has moved on to /work/a is saved as /work, so it reopens at its
    // locked folder.
    tab.location = state.lock() == TabLock::lockedAllowingChanges && state.lockedLocation()
                       ? *state.lockedLocation()
                       : location_;
    tab.lock = state.lock();
    if (profile_)
        tab.profileID = profile_->id();
    return tab;
}

} // namespace corvane
