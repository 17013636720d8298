/*
 * Keeps a pane's listing in step with a local folder and asks a server for its free space. A
 * change reported by the watcher leads to refreshAfterDiskChange, which lists the folder in the
 * background and hands the result to applyDiskListing. Both background jobs remember the location
 * they were started for, and their results are dropped when the pane has moved on. The watcher is
 * bound to the location read in restart, so restart has to be called again after the pane changes
 * folder.
 */
#include "Corvane/Pane/PaneFolderWatch.h"

#include "Corvane/Pane/PaneEntries.h"
#include "Corvane/Pane/PaneFactories.h"
#include "Corvane/Pane/PaneFlatView.h"
#include "Corvane/Pane/PaneSelection.h"
#include "Corvane/Pane/PaneSizes.h"
#include "Corvane/Pane/StoredValue.h"
#include "Corvane/Preferences/Preferences.h"
#include "Platform/UserDefaults.h"
#include "TransferCore/Listing/LinkTargets.h"

#include <QPointer>

namespace corvane {

PaneFolderWatch::PaneFolderWatch(PaneWhereabouts where, Parts parts, UserDefaults &defaults,
                                 const PaneFactories &factories, QObject *parent)
    : QObject(parent), where_(std::move(where)), parts_(std::move(parts)), defaults_(defaults),
      factories_(factories)
{}

PaneFolderWatch::~PaneFolderWatch() = default;

void PaneFolderWatch::restart()
{
    // Dropped before the checks, so a pane that moved to a server or into an archive is left with
    // no watcher.
    watcher_.reset();
    // Only a folder on this computer is watched; an archive location is no folder on disk.
    if (where_.onServer() || where_.showsArchive() || !factories_.watcher)
        return;
    // The callback holds a guarded pointer, which turns null when this object is destroyed, so a
    // late call does nothing.
    QPointer<PaneFolderWatch> watch(this);
    watcher_ = factories_.watcher(where_.location(), [watch] {
        if (watch)
            watch->refreshAfterDiskChange();
    });
}

void PaneFolderWatch::refreshAfterDiskChange()
{
    using Kind = PaneContent::Kind;
    const Kind shown = parts_.entries.content().kind;
    // The setting is read at every change, so switching it needs no new watcher.
    if (!defaults_.boolValue(PreferenceKeys::watchesFolders) || where_.onServer() || parts_.flat.title() ||
        isFollowingDisk_ || (shown != Kind::entries && shown != Kind::empty))
        return;
    // Lets one refresh run at a time. It is cleared only after the result was applied, so a change
    // reported while the entries are being replaced starts no second listing.
    isFollowingDisk_ = true;
    runInBackground(
        this,
        [service = where_.service(), path = where_.location()](std::stop_token stop) {
            std::vector<RemoteEntry> listed = service->listDirectory(path, stop);
            LinkTargets::fill(*service, path, listed, stop);
            return listed;
        },
        [this, listed = where_.location()](const Outcome<std::vector<RemoteEntry>> &outcome) {
            applyDiskListing(listed, outcome);
            isFollowingDisk_ = false;
        });
}

void PaneFolderWatch::applyDiskListing(const std::string &listed,
                                       const Outcome<std::vector<RemoteEntry>> &outcome)
{
    // A folder that cannot be listed strictly keeps its last listing on screen until a reload shows why.
    if (!outcome.succeeded() || !canonicallyEqual(where_.location(), listed) || parts_.flat.title())
        return;
    // Told before the comparison, because the folder was listed even if nothing in it changed.
    parts_.folderListed();
    PaneContent fresh = PaneContent::listing(outcome.value());
    // An equal listing stops here, leaving the cursor, the sizes and the content version
    // untouched.
    if (fresh == parts_.entries.content())
        return;
    // The old order and the old content must be taken before setContent, which replaces both. The
    // shared pointer keeps the old entries alive for the comparison of folder sizes below.
    const std::vector<std::string> previousOrder = parts_.entries.visibleEntries().names;
    const std::shared_ptr<const PaneContent> old = parts_.entries.sharedContent();
    parts_.entries.setContent(std::move(fresh));
    parts_.selection.keepCursorValid(previousOrder);
    parts_.sizes.keepSizesOfUnchangedFolders(*old);
    parts_.sizes.measureAutomaticallyIfWanted();
}

void PaneFolderWatch::setRemoteFreeBytes(std::optional<std::int64_t> bytes)
{
    if (StoredValue::store(remoteFreeBytes_, bytes))
        emit changed(Field::remoteFreeBytes);
}

void PaneFolderWatch::refreshRemoteFreeSpace()
{
    if (!where_.onServer() || where_.showsArchive()) {
        setRemoteFreeBytes(std::nullopt);
        return;
    }
    runInBackground(
        this,
        [service = where_.service(), path = where_.location()](std::stop_token stop) {
            return service->freeSpace(path, stop);
        },
        [this, asked = where_.location()](const Outcome<std::optional<std::int64_t>> &outcome) {
            // A failed answer leaves the last known number in place, as does one for a folder the
            // pane has left.
            if (outcome.succeeded() && canonicallyEqual(where_.location(), asked))
                setRemoteFreeBytes(outcome.value());
        });
}

// Ends the watching only; it does not itself cancel a background listing already under way.
void PaneFolderWatch::shutDown()
{
    watcher_.reset();
}

} // namespace corvane
