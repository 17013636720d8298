#include "Corvane/Pane/PaneFolderWatch.h"

#include "Corvane/Pane/PaneFlatView.h"
#include "Corvane/Pane/PaneModel.h"
#include "Corvane/Pane/PaneSizes.h"
#include "Corvane/Pane/StoredValue.h"
#include "Corvane/Preferences/Preferences.h"
#include "Platform/UserDefaults.h"
#include "TransferCore/Listing/LinkTargets.h"

#include <QPointer>

namespace corvane {

PaneFolderWatch::PaneFolderWatch(PaneModel &pane, UserDefaults &defaults, const PaneFactories &factories)
    : QObject(&pane), pane_(pane), defaults_(defaults), factories_(factories)
{}

PaneFolderWatch::~PaneFolderWatch() = default;

void PaneFolderWatch::restart()
{
    watcher_.reset();
    // Only a folder on this computer is watched; an archive location is no folder on disk.
    if (pane_.isRemote() || pane_.beforeArchive() || !factories_.watcher)
        return;
    QPointer<PaneFolderWatch> watch(this);
    watcher_ = factories_.watcher(pane_.location(), [watch] {
        if (watch)
            watch->refreshAfterDiskChange();
    });
}

void PaneFolderWatch::refreshAfterDiskChange()
{
    using Kind = PaneContent::Kind;
    const Kind shown = pane_.content().kind;
    // The setting is read at every change, so switching it needs no new watcher.
    if (!defaults_.boolValue(PreferenceKeys::watchesFolders) || pane_.isRemote() || pane_.flat().title() ||
        isFollowingDisk_ || (shown != Kind::entries && shown != Kind::empty))
        return;
    isFollowingDisk_ = true;
    runInBackground(
        this,
        [service = pane_.service(), path = pane_.location()](std::stop_token stop) {
            std::vector<RemoteEntry> listed = service->listDirectory(path, stop);
            LinkTargets::fill(*service, path, listed, stop);
            return listed;
        },
        [this, listed = pane_.location()](const Outcome<std::vector<RemoteEntry>> &outcome) {
            applyDiskListing(listed, outcome);
            isFollowingDisk_ = false;
        });
}

void PaneFolderWatch::applyDiskListing(const std::string &listed,
                                       const Outcome<std::vector<RemoteEntry>> &outcome)
{
    // A folder that cannot be listed strictly keeps its last listing on screen until a reload shows why.
    if (!outcome.succeeded() || !canonicallyEqual(pane_.location(), listed) || pane_.flat().title())
        return;
    emit pane_.folderListed();
    PaneContent fresh = PaneContent::listing(outcome.value());
    if (fresh == pane_.content())
        return;
    const std::vector<std::string> previousOrder = pane_.visibleEntries().names;
    PaneContent old = pane_.content();
    pane_.setContent(std::move(fresh));
    pane_.keepCursorValid(previousOrder);
    pane_.sizes().keepSizesOfUnchangedFolders(old);
    pane_.sizes().measureAutomaticallyIfWanted();
}

void PaneFolderWatch::setRemoteFreeBytes(std::optional<std::int64_t> bytes)
{
    if (StoredValue::store(remoteFreeBytes_, bytes))
        emit changed(Field::remoteFreeBytes);
}

void PaneFolderWatch::refreshRemoteFreeSpace()
{
    if (!pane_.isRemote() || pane_.beforeArchive()) {
        setRemoteFreeBytes(std::nullopt);
        return;
    }
    runInBackground(
        this,
        [service = pane_.service(), path = pane_.location()](std::stop_token stop) {
            return service->freeSpace(path, stop);
        },
        [this, asked = pane_.location()](const Outcome<std::optional<std::int64_t>> &outcome) {
            if (outcome.succeeded() && canonicallyEqual(pane_.location(), asked))
                setRemoteFreeBytes(outcome.value());
        });
}

void PaneFolderWatch::shutDown()
{
    watcher_.reset();
}

} // namespace corvane
