/*
 * Every ordinary folder change ends in changeLocation, which updates what the pane remembers about
 * its place and then calls reload; attachService and leaveArchive set the location themselves and
 * call reload directly. reload takes a new number from refreshGeneration_, replaces a dropped
 * connection if there is one, and hands over to listLocation, whose background result reaches the
 * pane through applyListing. A result whose number is no longer the latest is discarded there.
 * Network failures leave a mark in droppedService_, which the next reload consults through
 * showsDroppedConnection.
 */
#include "Corvane/Pane/PaneNavigation.h"

#include "Corvane/Connections/RemotePaths.h"
#include "Corvane/Pane/PaneArchive.h"
#include "Corvane/Pane/PaneDisplay.h"
#include "Corvane/Pane/PaneEntries.h"
#include "Corvane/Pane/PaneFactories.h"
#include "Corvane/Pane/PaneFlatView.h"
#include "Corvane/Pane/PaneFolderWatch.h"
#include "Corvane/Pane/PaneHistory.h"
#include "Corvane/Pane/PaneModel.h"
#include "Corvane/Pane/PaneSelection.h"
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

// An already finished future, so that callers can chain a continuation whether or not a listing
// was started.
QFuture<void> nothingToWaitFor()
{
    return QtFuture::makeReadyFuture();
}

// An archive location "<archive path>!/<inner path>", split at its first "!/".
struct ArchiveLocation {
    std::string archive;
    // Relative to the archive and empty at its root: "/a/b.zip!/docs" gives "/a/b.zip" and "docs",
    // "/a/b.zip!/" gives "/a/b.zip" and "".
    std::string inner;
};

std::optional<ArchiveLocation> splitArchiveLocation(const std::string &location)
{
    const std::size_t mark = location.find("!/");
    if (mark == std::string::npos)
        return std::nullopt;
    // For "/a/b.zip!/" the mark is 8 and the length 10, so the second substr starts exactly at the
    // end, which is allowed and yields an empty string.
    return ArchiveLocation{location.substr(0, mark), location.substr(mark + 2)};
}

// The connection a finished connect ended with, or why none came.
Outcome<std::shared_ptr<FileService>> connectionOf(QFuture<std::shared_ptr<FileService>> &connected)
{
    try {
        // Reading result() is valid only when there is one, so a connect without a result goes
        // through waitForFinished to bring out its error.
        if (connected.resultCount() == 0)
            connected.waitForFinished(); // rethrows the error the connect failed with
        else if (std::shared_ptr<FileService> service = connected.result())
            return Outcome<std::shared_ptr<FileService>>::success(std::move(service));
    } catch (const TransferError &error) {
        return Outcome<std::shared_ptr<FileService>>::failure(error);
    }
    // Reached when the connect ended with neither a result nor an error, or delivered a null
    // service.
    return Outcome<std::shared_ptr<FileService>>::failure(
        TransferError(TransferErrorCategory::cancelled, std::nullopt, "cancelled"));
}

} // namespace

PaneNavigation::PaneNavigation(PaneModel &pane, const PaneFactories &factories, UserDefaults &defaults)
    : QObject(&pane), pane_(pane), factories_(factories), defaults_(defaults)
{}

// -- Loading --

QFuture<void> PaneNavigation::reload(bool keepEntries)
{
    // A flat listing is never listed as a folder: a branch view on this computer is walked again, and
    // found items and a server's flat listing stay as they are.
    if (const PaneFlatView &flat = pane_.flat(); flat.title()) {
        // No profile means the branch lies on this computer. A walk still running is left to
        // finish rather than started twice.
        if (flat.branchRoot() && !pane_.profile() && !flat.isWalking())
            pane_.flat().startWalk(*flat.title(), *flat.branchRoot(), PaneFlatView::foundEntryIsFile);
        // This future is finished at once and cannot be used to wait for the walk.
        return nothingToWaitFor();
    }
    // Keeping needs an earlier listing on screen, even one without entries. After a failure or
    // during loading there is nothing to keep, so the request becomes a fresh load.
    const bool keep = keepEntries && (pane_.entries().content().kind == PaneContent::Kind::entries ||
                                      pane_.entries().content().kind == PaneContent::Kind::empty);
    if (!keep) {
        pane_.entries().setContent(PaneContent::loading());
        pane_.entries().setUnreadableNames(0);
    }

    // Advancing makes the results of all earlier listings outdated from here on, including those
    // still running.
    const std::int64_t ticket = refreshGeneration_.advance();
    // QPromise cannot be copied, so a shared pointer lets this function and the continuation hold
    // the same one.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();
    // Without a liveService factory even a dropped connection is listed again, and its failure is
    // what the pane shows.
    if (!showsDroppedConnection() || !factories_.liveService) {
        listLocation(ticket, keep, std::move(promise));
        return future;
    }
    factories_.liveService(*pane_.profile())
        .then(this, [this, ticket, keep, promise](QFuture<std::shared_ptr<FileService>> connected) {
            // A newer reload may have started during the connect. The new connection is then not
            // put into the pane, but the future still finishes so that nobody waits forever.
            if (!refreshGeneration_.isCurrent(ticket)) {
                promise->finish();
                return;
            }
            Outcome<std::shared_ptr<FileService>> service = connectionOf(connected);
            if (!service.succeeded()) {
                // A failed connect is shown like a failed listing. droppedService_ stays set, so
                // the next reload tries to connect again.
                applyListing(ticket, pane_.location(), keep,
                             Outcome<ListingResult>::failure(service.error()));
                promise->finish();
                return;
            }
            droppedService_.reset();
            pane_.setService(service.value());
            listLocation(ticket, keep, promise);
        });
    return future;
}

// Service and path are copied before the work starts, because the pane may move elsewhere while
// the background helper still uses them.
void PaneNavigation::listLocation(std::int64_t ticket, bool keepEntries, std::shared_ptr<QPromise<void>> done)
{
    pane_.folderWatch().refreshRemoteFreeSpace();
    runInBackground(
        this,
        [service = pane_.service(), path = pane_.location()](std::stop_token stop) {
            ListingResult listed = service->listDirectoryLenient(path, stop);
            LinkTargets::fill(*service, path, listed.entries, stop);
            return listed;
        },
        [this, ticket, service = pane_.service(), listed = pane_.location(), keepEntries,
         done = std::move(done)](Outcome<ListingResult> outcome) {
            // Done before applyListing, which is given the outcome by move, and without asking the
            // ticket: even an outdated listing can reveal that the pane's connection dropped.
            if (!outcome.succeeded())
                noteListingFailure(service, outcome.error());
            applyListing(ticket, listed, keepEntries, std::move(outcome));
            // Also emitted after a failed listing; only an outdated one stays silent.
            if (refreshGeneration_.isCurrent(ticket))
                emit pane_.folderListed();
            // Finishing comes last so that continuations, such as those that focus an entry, find
            // the new content in place. Outdated listings finish their future too.
            done->finish();
        });
}

void PaneNavigation::applyListing(std::int64_t ticket, const std::string &listed, bool keptEntries,
                                  Outcome<ListingResult> outcome)
{
    if (!refreshGeneration_.isCurrent(ticket))
        return;
    if (!outcome.succeeded()) {
        // A failure replaces the shown entries even when the refresh meant to keep them.
        pane_.entries().setUnreadableNames(0);
        pane_.entries().setContent(PaneContent::failure(outcome.error()));
        resetAfterFreshLoad();
        return;
    }
    ListingResult &result = outcome.value();
    pane_.entries().setUnreadableNames(result.unreadable);
    PaneContent fresh = PaneContent::listing(std::move(result.entries));
    if (!keptEntries) {
        pane_.entries().setContent(std::move(fresh));
        resetAfterFreshLoad();
        return;
    }

    // Cursor, marks and sizes can be carried over only within the same folder.
    if (!canonicallyEqual(pane_.location(), listed))
        return;
    // Copied before setContent replaces the entries, since keepCursorValid needs the old order to
    // choose a neighbour for a cursor whose entry is gone.
    const std::vector<std::string> previousOrder = pane_.entries().visibleEntries().names;
    // An identical listing leaves content and sizes untouched.
    if (!(fresh == pane_.entries().content())) {
        // Shared ownership keeps the old content alive past setContent, for the comparison with
        // the new one.
        const std::shared_ptr<const PaneContent> old = pane_.entries().sharedContent();
        pane_.entries().setContent(std::move(fresh));
        pane_.sizes().keepSizesOfUnchangedFolders(*old);
        pane_.sizes().measureAutomaticallyIfWanted();
    }
    // Built from the whole content, not the visible entries, so an entry that is merely not
    // visible keeps its mark.
    NameSet present;
    for (const RemoteEntry &entry : pane_.entries().content().entries)
        present.insert(entry.name);
    // Read before the cursor change and written back after it, so that tidying the marks does not
    // move the pane off its parent row.
    const bool onParentRow = pane_.selection().isOnParentRow();
    pane_.selection().changeCursor([&](ListingCursor &cursor) {
        // Collected first because erasing while looping over the marks could invalidate the loop.
        // With a, b and c marked and a, c and d listed, only b is erased; d stays unmarked.
        NameSet vanished;
        for (const std::string &name : cursor.marks) {
            if (!present.contains(name))
                vanished.insert(name);
        }
        cursor.marks.erase(vanished);
    });
    pane_.selection().setIsOnParentRow(onParentRow);
    pane_.selection().keepCursorValid(previousOrder);
}

void PaneNavigation::noteListingFailure(const std::shared_ptr<FileService> &service,
                                        const TransferError &error)
{
    // Inside an archive the pane's service is not the server connection, and a service the pane
    // has since replaced no longer concerns it.
    if (error.category() != TransferErrorCategory::network || !pane_.profile() || pane_.beforeArchive() ||
        !isSameInstance(service, pane_.service()))
        return;
    // Marked before the callback runs, so that a reload started from there already sees the
    // connection as dropped.
    connectionDropped(service);
    if (factories_.connectionDropped)
        factories_.connectionDropped(*pane_.profile(), service);
}

void PaneNavigation::connectionDropped(const std::shared_ptr<FileService> &service)
{
    // A connection behind an open archive is noted as well: leaveArchive makes it current again,
    // and the reload there then asks for a live one. The weak pointer does not keep the dropped
    // service alive.
    if (isSameInstance(service, pane_.service()) ||
        (pane_.beforeArchive() && isSameInstance(service, pane_.beforeArchive()->service)))
        droppedService_ = service;
}

// Two pointers share an owner when neither orders before the other. An open archive answers false,
// even if the server connection behind it dropped.
bool PaneNavigation::showsDroppedConnection() const
{
    // Compared by owner, so that a service made later at the same address is never taken for it.
    return pane_.profile() && !pane_.beforeArchive() && !droppedService_.owner_before(pane_.service()) &&
           !pane_.service().owner_before(droppedService_);
}

// Call after setContent, as keepCursorValid must work on the new entries. The empty list tells it
// there is no earlier order to find a neighbour in.
void PaneNavigation::resetAfterFreshLoad()
{
    pane_.selection().setCursor(ListingCursor(std::nullopt, {}));
    pane_.selection().keepCursorValid({});
    pane_.typeAhead().end();
    pane_.sizes().reset();
}

// -- Location changes --

bool PaneNavigation::refusedByLock(const std::string &path)
{
    // The current folder passes even in a locked tab, so changeLocation can still list it afresh.
    // A refusal is also announced to the pane, which makes this more than a query.
    if (pane_.tabState().lock() != TabLock::locked || canonicallyEqual(path, pane_.location()))
        return false;
    pane_.request(PaneRequest::lockRefusal);
    return true;
}

QFuture<void> PaneNavigation::changeLocation(const std::string &path)
{
    if (refusedByLock(path))
        return nothingToWaitFor();
    // Copied before setLocation overwrites it, for tellMoved below.
    const std::string previous = pane_.location();
    pane_.setLocation(path);
    // An inline rename and a filter belong to the folder being left.
    pane_.viewState().setInlineRenameName(std::nullopt);
    pane_.display().setFilter({});
    if (pane_.isRemote()) {
        if (pane_.profile())
            RemotePaths::rememberLastRemotePath(defaults_, pane_.profile()->id(), path);
    } else if (!pane_.beforeArchive()) {
        // Skipped inside an archive, whose "!/" path is not a folder on disk; the local location
        // from before stays.
        pane_.setLocalLocation(path);
    }
    pane_.tabState().tellSavedStateChanged();
    pane_.tabState().tellMoved(previous, path);
    if (pane_.tree())
        pane_.tree()->resetRoot(path);
    return reload(false);
}

// The history steps run only once the lock has let the change through, so a refused change leaves the
// history as it was.
QFuture<void> PaneNavigation::navigate(const std::string &path)
{
    // Going to the current folder neither reloads nor adds to the history, unlike a direct
    // changeLocation.
    if (canonicallyEqual(path, pane_.location()) || refusedByLock(path))
        return nothingToWaitFor();
    return leaveTo(path);
}

QFuture<void> PaneNavigation::leaveTo(const std::string &path)
{
    // Must precede changeLocation, which overwrites the location recorded here. Callers ask the
    // lock first, because a refusal after this line would leave a false history entry.
    pane_.history().leave(pane_.location());
    return changeLocation(path);
}

QFuture<void> PaneNavigation::goBack()
{
    return stepThroughHistory(true);
}

QFuture<void> PaneNavigation::goForward()
{
    return stepThroughHistory(false);
}

// Takes the last location of one history list, puts the current one on the other, and goes there.
QFuture<void> PaneNavigation::stepThroughHistory(bool back)
{
    const std::vector<std::string> &source = back ? pane_.history().earlier() : pane_.history().later();
    // The last element is the target, and the lock is asked about it before step alters either
    // list.
    if (source.empty() || refusedByLock(source.back()))
        return nothingToWaitFor();
    // With /a and /b behind and the pane at /c, going back leads to /b, leaves /a behind and puts
    // /c on the forward list.
    return changeLocation(pane_.history().step(back, pane_.location()));
}

QFuture<void> PaneNavigation::goToEnclosingFolder()
{
    if (pane_.flat().title())
        return pane_.flat().leave();
    std::optional<std::string> enclosing;
    if (pane_.beforeArchive()) {
        if (const auto archive = splitArchiveLocation(pane_.location())) {
            // Up from the archive's root means leaving the archive.
            if (archive->inner.empty())
                return leaveArchive();
            // A single inner level, as in "/a/b.zip!/docs", leads to the root "/a/b.zip!/",
            // composed here with its mark intact. Deeper paths take the general route below.
            if (PathText::folderOf(archive->inner).empty())
                enclosing = archive->archive + "!/";
        }
    }
    if (!enclosing)
        enclosing = PathText::folderOf(pane_.location());
    // An empty or unchanged result means the top has been reached.
    if (enclosing->empty() || canonicallyEqual(*enclosing, pane_.location()) || refusedByLock(*enclosing))
        return nothingToWaitFor();
    // Taken before the location changes. The focus waits for the listing, because a fresh load
    // clears the cursor.
    const std::string left = lastPathComponent(pane_.location());
    return leaveTo(*enclosing).then(this, [this, left] { pane_.selection().focusEntry(left); });
}

QFuture<void> PaneNavigation::goToRoot()
{
    // Both tests are needed: an ordinary folder named "a!" also puts "!/" into a path, as in
    // "/a!/b".
    if (const auto archive = splitArchiveLocation(pane_.location()); archive && pane_.beforeArchive())
        return navigate(archive->archive + "!/");
    return navigate("/");
}

QFuture<void> PaneNavigation::open(const RemoteEntry &entry)
{
    // Tested before the flat listing, so an archive found there opens as a folder too. Within an
    // archive, a nested one is not opened this way.
    if (entry.kind == RemoteEntry::Kind::file && !pane_.beforeArchive() && isBrowsableArchive(entry.name)) {
        if (const auto path = pane_.fullPath(entry)) {
            return openArchive(pane_, *path).then(this, [this](std::optional<std::string> failure) {
                // Success passes an empty optional, which clears an earlier failure.
                pane_.viewState().setArchiveFailure(std::move(failure));
            });
        }
    }
    if (pane_.flat().title()) {
        const auto found = pane_.flat().paths().find(entry.name);
        if (found == pane_.flat().paths().end())
            return nothingToWaitFor();
        // A folder is entered itself, anything else leads to the folder holding it. The path is
        // copied because leaving may discard the map that `found` points into.
        const std::string target =
            entry.kind == RemoteEntry::Kind::directory ? found->second : PathText::folderOf(found->second);
        // Leaving lists the origin; the navigation's own listing supersedes it.
        pane_.flat().leave();
        // If the target is already the pane's location after leaving, this does nothing and the
        // origin's listing stands.
        return navigate(target);
    }
    // A link to a folder opens as that folder, under the link's own path, as the desktop's file managers
    // open one.
    if (!entry.leadsToFolder())
        return nothingToWaitFor();
    const auto path = PathSafety::childPath(pane_.location(), entry.name);
    if (!path || refusedByLock(*path))
        return nothingToWaitFor();
    return leaveTo(*path);
}

QFuture<void> PaneNavigation::attachService(std::shared_ptr<FileService> service, const std::string &location,
                                            const ConnectionProfile &profile)
{
    // With a flat title still set, reload would take its flat branch and never list the server.
    pane_.flat().clear();
    pane_.setService(std::move(service));
    pane_.setProfile(profile);
    pane_.setLocation(location);
    pane_.setRemoteTitle(profile.name);
    pane_.setIsRemote(true);
    pane_.history().setEarlier({});
    pane_.history().setLater({});
    return reload(false);
}

QFuture<void> PaneNavigation::leaveArchive()
{
    if (!pane_.beforeArchive())
        return nothingToWaitFor();
    std::optional<std::string> archiveName;
    // Read while the location still names the archive; it is overwritten below.
    if (const auto archive = splitArchiveLocation(pane_.location()))
        archiveName = lastPathComponent(archive->archive);
    // A copy, because clearing beforeArchive destroys the original. The clearing must come before
    // reload, since showsDroppedConnection answers false while an archive is open.
    PaneArchivePlace place = *pane_.beforeArchive();
    pane_.setBeforeArchive(std::nullopt);
    pane_.setService(std::move(place.service));
    pane_.setLocation(std::move(place.location));
    pane_.selection().setCursor(ListingCursor(std::nullopt, {}));
    return reload(false).then(this, [this, archiveName] {
        if (archiveName)
            pane_.selection().focusEntry(*archiveName);
    });
}

// -- Queries --

bool PaneNavigation::canGoUp() const
{
    // True even at an archive's root, where going up leaves the archive. The tab lock is not
    // considered, so a locked tab may still refuse the step.
    if (pane_.flat().title() || pane_.beforeArchive())
        return true;
    const std::string enclosing = PathText::folderOf(pane_.location());
    return !enclosing.empty() && !canonicallyEqual(enclosing, pane_.location());
}

std::vector<std::string> PaneNavigation::recentLocations() const
{
    return pane_.history().recent(pane_.location());
}

} // namespace corvane
