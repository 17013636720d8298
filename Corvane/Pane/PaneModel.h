#pragma once

// One tab of one side of the main window: the file service and folder it shows, what the listing holds, how
// it is filtered and sorted, the cursor and marks, the tab's lock, the back and forward history, the
// type-ahead text, and counters through which commands ask the pane view for one-off actions.
//
// A pane reaches its files only through its FileService, whatever holds them; it never asks which back-end
// that is. It lives on the GUI thread, and every member is called there. Listings and the free-space query
// run on the background helper (Corvane/Threads/Background.h) and come back as values; each listing is
// numbered (refreshGeneration) and applied only while it is still the latest, so late results are dropped and
// nothing waits. Operations that list return a QFuture that finishes on the GUI thread once their listing has
// been applied or dropped (cancelled when the pane goes first).
//
// Observation: a setter compares the new value with the stored one (texts by canonical equivalence) and
// emits changed(field) only when they differ; a change made in place (a counter, one field of the cursor, a
// history step) always emits; properties without equality (service, callbacks, the saved archive place, the
// tree, the last rename batch) emit on every assignment. A property's hook runs after every assignment, also
// of an equal value, and before the signal. Bookkeeping (the visible-entries cache, contentVersion,
// sizesVersion, refreshGeneration, the watcher) never emits.

#include "Corvane/Pane/PaneTypes.h"
#include "Corvane/Pane/VisibleEntries.h"
#include "Corvane/Threads/Background.h"
#include "Platform/DirectoryWatcher.h"
#include "TransferCore/FileService.h"
#include "TransferCore/Listing/ListingCursor.h"
#include "TransferCore/Listing/ListingSearch.h"
#include "TransferCore/Profiles/ConnectionProfile.h"
#include "TransferCore/Rename/RenamePlan.h"
#include "TransferCore/Tabs/SavedTab.h"
#include "TransferCore/Tabs/TabLock.h"
#include "TransferCore/TreeWalk.h"
#include "TransferCore/Uuid.h"

#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QTimer>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

class UserDefaults;

// The last component of a path as a pane names it: "/" for the root, trailing slashes ignored.
std::string lastPathComponent(const std::string &path);

// The folder tree shown beside a pane's listing.
class PaneFolderTree {
public:
    virtual ~PaneFolderTree() = default;
    // Re-roots the tree at `location` when it differs from the root, cancelling loads in flight.
    virtual void resetRoot(const std::string &location) = 0;
    virtual void cancelLoads() = 0;
};

// What a pane gets from its owner to watch its folder, to show a folder tree and to reach its server again.
struct PaneFactories {
    // A watcher of the local folder `folder` that calls `changed` on the GUI thread, or none when the path
    // cannot be watched (no folder, no such path): DirectoryWatcher::make in the application.
    std::function<std::unique_ptr<DirectoryWatcher>(const std::string &folder, std::function<void()> changed)>
        watcher;
    // A folder tree rooted at `root`, or none.
    std::function<std::unique_ptr<PaneFolderTree>(const std::string &root)> tree;
    // The live connection of the server saved as `profile`, made anew when there is none (with the questions
    // of a connect), for a server pane whose connection dropped: ConnectionModel::liveService in the
    // application. Ends on the GUI thread; fails with a TransferError when no connection comes. None: such a
    // pane goes on listing through the connection it has.
    std::function<QFuture<std::shared_ptr<FileService>>(const ConnectionProfile &profile)> liveService;
    // Told on the GUI thread that a server pane's listing found the connection of `service`, which showed
    // the server saved as `profile`, dropped.
    std::function<void(const ConnectionProfile &profile, const std::shared_ptr<FileService> &service)>
        connectionDropped;
};

class PaneModel : public QObject {
    Q_OBJECT
public:
    using Content = PaneContent;
    using SortKey = PaneSortKey;
    using ViewMode = PaneViewMode;
    using MaskRequest = PaneMaskRequest;

    // The observable properties, in declaration order.
    enum class Field {
        location,
        localLocation,
        content,
        cursor,
        isOnParentRow,
        lock,
        customTitle,
        lockedLocation,
        showsHiddenFiles,
        showsOnlyMarked,
        filter,
        sortKey,
        sortAscending,
        filterFocusRequest,
        maskRequest,
        newFolderRequest,
        deleteRequest,
        renameBatchRequest,
        renameRequest,
        inlineRenameName,
        briefRows,
        thumbnailColumns,
        copyHereRequest,
        commentRequest,
        permanentDeleteRequest,
        newFileRequest,
        splitRequest,
        lockRefusal,
        archiveFailure,
        viewMode,
        onLocationChange,
        onMoved,
        service,
        unreadableNames,
        isRemote,
        history,
        forwardHistory,
        remoteTitle,
        profile,
        storedSelection,
        flatTitle,
        flatPaths,
        flatOrigin,
        branchRoot,
        isWalking,
        walkNote,
        walk,
        walkGeneration,
        directorySizes,
        sortableSizes,
        isMeasuring,
        measurement,
        measuringIsAutomatic,
        automaticSizesStopped,
        quickSearch,
        quickSearchFailed,
        quickSearchExpiry,
        remoteFreeBytes,
        beforeArchive,
        tree,
        attributeRequest,
        lastRenameBatch,
    };
    Q_ENUM(Field)

    // The integer properties that ask the pane view for one action each time they change.
    static constexpr std::array requestCounters{Field::filterFocusRequest, Field::newFolderRequest,
                                                Field::deleteRequest,      Field::renameBatchRequest,
                                                Field::renameRequest,      Field::copyHereRequest,
                                                Field::commentRequest,     Field::permanentDeleteRequest,
                                                Field::newFileRequest,     Field::splitRequest,
                                                Field::lockRefusal,        Field::attributeRequest};

    // The cache key of the visible entries.
    struct VisibleKey {
        std::int64_t content = 0;
        std::int64_t sizes = 0;
        bool hidden = false;
        std::string filter;
        bool onlyMarked = false;
        std::optional<NameSet> marks; // only while onlyMarked
        SortKey sort = SortKey::name;
        bool ascending = true;

        friend bool operator==(const VisibleKey &, const VisibleKey &) = default;
    };

    struct Visible {
        std::vector<RemoteEntry> entries;
        std::vector<std::string> names; // of `entries`, in the same order
    };

    // Where to return when an archive opened as a folder is left.
    struct ArchivePlace {
        std::shared_ptr<FileService> service;
        std::string location;
    };

    // Does not list the folder: its owner loads it. `defaults` holds the remembered server folders and
    // must outlive the pane.
    PaneModel(std::string title, std::shared_ptr<FileService> service, std::string location,
              UserDefaults &defaults, PaneFactories factories = {}, QObject *parent = nullptr);
    ~PaneModel() override;

    // -- Identity and place --
    const Uuid &id() const { return id_; }
    const std::string &title() const { return title_; }
    const std::string &location() const { return location_; }
    void setLocation(std::string location);
    const std::string &localLocation() const { return localLocation_; }
    void setLocalLocation(std::string location);
    const std::shared_ptr<FileService> &service() const { return service_; }
    void setService(std::shared_ptr<FileService> service);
    bool isRemote() const { return isRemote_; }
    void setIsRemote(bool remote);
    const std::optional<ConnectionProfile> &profile() const { return profile_; }
    void setProfile(std::optional<ConnectionProfile> profile);
    const std::optional<std::string> &remoteTitle() const { return remoteTitle_; }
    void setRemoteTitle(std::optional<std::string> title);
    const std::optional<ArchivePlace> &beforeArchive() const { return beforeArchive_; }
    void setBeforeArchive(std::optional<ArchivePlace> place);
    const std::vector<std::string> &history() const { return history_; }
    const std::vector<std::string> &forwardHistory() const { return forwardHistory_; }
    void setHistory(std::vector<std::string> history);
    void setForwardHistory(std::vector<std::string> history);

    // -- Lock and title --
    TabLock lock() const { return lock_; }
    void setLock(TabLock lock);
    const std::optional<std::string> &lockedLocation() const { return lockedLocation_; }
    void setLockedLocation(std::optional<std::string> location);
    const std::optional<std::string> &customTitle() const { return customTitle_; }
    void setCustomTitle(std::optional<std::string> title);
    // The custom title when there is a non-empty one, else the last path component of the location.
    std::string displayTitle() const;

    // -- What it shows --
    const Content &content() const { return content_; }
    void setContent(Content content);
    std::int64_t contentVersion() const { return contentVersion_; }
    std::int64_t sizesVersion() const { return sizesVersion_; }
    std::int64_t unreadableNames() const { return unreadableNames_; }
    void setUnreadableNames(std::int64_t count);
    bool showsHiddenFiles() const { return showsHiddenFiles_; }
    void setShowsHiddenFiles(bool shows);
    bool showsOnlyMarked() const { return showsOnlyMarked_; }
    void setShowsOnlyMarked(bool shows);
    const std::string &filter() const { return filter_; }
    void setFilter(std::string filter);
    SortKey sortKey() const { return sortKey_; }
    void setSortKey(SortKey key);
    bool sortAscending() const { return sortAscending_; }
    void setSortAscending(bool ascending);
    ViewMode viewMode() const { return viewMode_; }
    void setViewMode(ViewMode mode);
    std::int64_t refreshGeneration() const { return refreshGeneration_.value(); }

    // -- Requests to the pane view and values it writes back --
    std::int64_t counter(Field field) const;
    void setCounter(Field field, std::int64_t value);
    void addToCounter(Field field); // always emits
    const std::optional<MaskRequest> &maskRequest() const { return maskRequest_; }
    void setMaskRequest(std::optional<MaskRequest> request);
    const std::optional<std::string> &inlineRenameName() const { return inlineRenameName_; }
    void setInlineRenameName(std::optional<std::string> name);
    std::int64_t briefRows() const { return briefRows_; }
    void setBriefRows(std::int64_t rows);
    std::int64_t thumbnailColumns() const { return thumbnailColumns_; }
    void setThumbnailColumns(std::int64_t columns);
    const std::optional<std::string> &archiveFailure() const { return archiveFailure_; }
    void setArchiveFailure(std::optional<std::string> failure);

    // -- Callbacks the tabs model installs --
    void setOnLocationChange(std::function<void()> callback);
    void setOnMoved(std::function<void(const std::string &from, const std::string &to)> callback);

    // -- Cursor and marks --
    const ListingCursor &cursor() const { return cursor_; }
    void setCursor(ListingCursor cursor);
    bool isOnParentRow() const { return isOnParentRow_; }
    void setIsOnParentRow(bool onParentRow);
    const std::optional<NameSet> &storedSelection() const { return storedSelection_; }
    void setStoredSelection(std::optional<NameSet> selection);

    // -- Flat listing, folder sizes and renames: kept here, driven by their own operations --
    const std::optional<std::string> &flatTitle() const { return flatTitle_; }
    void setFlatTitle(std::optional<std::string> title);
    const std::map<std::string, std::string> &flatPaths() const { return flatPaths_; }
    void setFlatPaths(std::map<std::string, std::string> paths);
    const std::optional<std::string> &flatOrigin() const { return flatOrigin_; }
    void setFlatOrigin(std::optional<std::string> origin);
    const std::optional<std::string> &branchRoot() const { return branchRoot_; }
    void setBranchRoot(std::optional<std::string> root);
    bool isWalking() const { return isWalking_; }
    void setIsWalking(bool walking);
    const std::optional<std::string> &walkNote() const { return walkNote_; }
    void setWalkNote(std::optional<std::string> note);
    std::int64_t walkGeneration() const { return walkGeneration_; }
    const DirectorySizes &directorySizes() const { return directorySizes_; }
    void setDirectorySizes(DirectorySizes sizes);
    const SortableSizes &sortableSizes() const { return sortableSizes_; }
    void setSortableSizes(SortableSizes sizes);
    bool isMeasuring() const { return isMeasuring_; }
    void setIsMeasuring(bool measuring);
    bool measuringIsAutomatic() const { return measuringIsAutomatic_; }
    void setMeasuringIsAutomatic(bool automatic);
    bool automaticSizesStopped() const { return automaticSizesStopped_; }
    void setAutomaticSizesStopped(bool stopped);
    const std::vector<std::pair<std::string, std::string>> &lastRenameBatch() const
    {
        return lastRenameBatch_;
    }
    void setLastRenameBatch(std::vector<std::pair<std::string, std::string>> renames);
    std::optional<std::int64_t> remoteFreeBytes() const { return remoteFreeBytes_; }
    void setRemoteFreeBytes(std::optional<std::int64_t> bytes);
    PaneFolderTree *tree() const { return tree_.get(); }
    bool hasWatcher() const { return watcher_ != nullptr; }

    // -- Loading, location and history (all asynchronous ones finish on the GUI thread) --
    // Lists the location again. keepEntries: a refresh that keeps the shown entries, the cursor on its
    // entry (or a neighbour) and the marks of names still there; else a fresh load.
    QFuture<void> reload(bool keepEntries);
    // The one step under every folder change; a locked tab refuses another folder (lockRefusal + 1).
    QFuture<void> changeLocation(const std::string &path);
    QFuture<void> navigate(const std::string &path);
    QFuture<void> goBack();
    QFuture<void> goForward();
    // Up one level, with the cursor on the folder just left.
    QFuture<void> goToEnclosingFolder();
    QFuture<void> goToRoot();
    // Enters a folder (a file, link or unsafe name does nothing), or leaves a flat listing towards an entry.
    QFuture<void> open(const RemoteEntry &entry);
    // Points the pane at a server: no lock, no callbacks, no remembered folder, empty history.
    QFuture<void> attachService(std::shared_ptr<FileService> service, const std::string &location,
                                const ConnectionProfile &profile);
    // Back from an archive opened as a folder to the folder that held it, with the cursor on the archive.
    QFuture<void> leaveArchive();
    // The connection of `service` dropped. When the pane holds it (also as the folder an open archive
    // returns to), the next listing of the server's folder first takes the live connection of the pane's
    // profile from PaneFactories::liveService; a failure to get one is shown as the listing's failure. A
    // listing that fails as a dropped connection does (network) tells the pane and
    // PaneFactories::connectionDropped by itself.
    void connectionDropped(const std::shared_ptr<FileService> &service);
    // Whether the pane shows a server through a connection that dropped, and so lists through a new one.
    bool showsDroppedConnection() const;
    bool canGoUp() const;
    // Up to 10 earlier locations, most recent first, without the current one and without repeats.
    std::vector<std::string> recentLocations() const;
    // Profile id (empty on this computer), location and flat title (empty when none).
    std::array<std::string, 3> viewIdentity() const;
    // The names of the listing in listing order; absent unless the content holds entries.
    std::optional<std::vector<std::string>> listedNames() const;
    SavedTab savedTab() const;
    void toggleDirectoryTree();
    void restartWatcher();
    // Asks a server pane's service for the free space at the location; answers for a folder the pane has
    // left are dropped. Any other pane has none.
    void refreshRemoteFreeSpace();
    // Stops the pane's background work before its tab goes away.
    void shutDown();

    // -- Flat listings (PaneModelFlat.cpp) --
    // Every file below the folder shown, walked in the background: the listing is `loading` until 200 files
    // are found, grows by 200 at a time and is complete at the end, with walkNote saying how far the walk got
    // and how it ended. At most 16 levels below the folder and 20,000 files.
    void showBranch();
    // A flat listing fed by a walk of `root` that lists the entries `include` accepts, titled `title`.
    void startWalk(std::string title, std::string root, TreeWalk::Include include);
    // A finished list of found entries, at once; the first of two records of one relative path names it.
    void showFoundItems(const std::vector<TreeWalk::Found> &found, std::string title);
    // Back from a flat listing to the folder the first one started from, listed afresh.
    QFuture<void> leaveFlatView();
    // Ends a flat listing and an open archive (the archive's saved service is dropped, not returned to),
    // without listing anything.
    void clearFlatState();
    // Drops everything the running walk still finds (what it found so far stays shown).
    void abandonWalk();
    // The Stop control of a walk: the walk ends soon after, keeping what it found, with the stopped note.
    void stopWalk();
    // The entries a branch view lists: files only.
    static bool foundEntryIsFile(const TreeWalk::Found &found);
    // The end note of a walk that found `count` entries and could not read `unreadable` folders.
    static std::string flatEndNote(TreeWalk::Ending ending, std::int64_t unreadable, std::int64_t count);

    // -- Folder sizes (PaneModelSizes.cpp) --
    // One folder to measure: its entry name and its full path.
    struct FolderToMeasure {
        std::string name;
        std::string path;
        friend bool operator==(const FolderToMeasure &, const FolderToMeasure &) = default;
    };
    // Measures the visible folders (only those not measured yet when `onlyUnmeasured`), on any service.
    void calculateSizes(bool onlyUnmeasured);
    // Measures the unmeasured visible folders of a local folder, staying on its volume, when the setting
    // "browser.measureLocalFolders" is on and nothing keeps it from doing so. The volume is checked in the
    // background; nothing starts when no folder qualifies.
    void measureAutomaticallyIfWanted();
    // Measures `folders` one at a time in the background, in order, each size stored as soon as it is known;
    // replaces a running measurement. `descendsInto` is asked on a background thread.
    void startMeasuring(std::vector<FolderToMeasure> folders, DirectorySizer::DescendsInto descendsInto);
    // Ends a running measurement, keeping what was measured.
    void stopMeasuring();
    // After a refresh replaced the content `oldContent`: keeps the sizes of the folders whose entries did not
    // change at all, drops the others.
    void keepSizesOfUnchangedFolders(const Content &oldContent);
    // "browser.measureLocalFolders" was switched: on lets automatic measuring start again; off ends an
    // automatic measurement (its sizes stay).
    void measuringSettingChanged(bool on);

    // -- Following the disk (PaneModelLoading.cpp) --
    // The folder watcher saw a change in the folder or directly inside it: lists the folder again in the
    // background, strictly, and replaces the entries only when they differ, keeping the cursor, the marks and
    // the sizes of unchanged folders. Ignored while "browser.watchFolders" is off, for a server pane, a flat
    // listing, a listing under way or failed, and while such a refresh already runs. Failures are silent.
    void refreshAfterDiskChange();
    bool isFollowingDisk() const { return isFollowingDisk_; }

    // -- Visible entries and sorting --
    // The entries shown, computed only when one of the key's inputs changed.
    const Visible &visibleEntries() const;
    std::vector<RemoteEntry> computeVisibleEntries() const;
    bool sortsBefore(const RemoteEntry &a, const RemoteEntry &b) const;
    std::int64_t sizeForSorting(const RemoteEntry &entry) const;
    // A new key starts ascending; the current key again reverses the direction.
    void sortBy(SortKey key);

    // -- Cursor, marks and targets --
    std::vector<RemoteEntry> targets() const;
    std::vector<std::string> targetPaths() const;
    std::optional<std::string> fullPath(const RemoteEntry &entry) const;
    bool hasTargets() const;
    bool hasSingleTarget() const;
    std::optional<RemoteEntry> cursorEntry() const;
    std::string targetFolderOrLocation() const;
    std::vector<std::string> markedNames() const;
    std::vector<RemoteEntry> markedEntries() const;
    void selectAll();
    void deselectAll();
    void invertSelection();
    void markSameExtension(bool add);
    void markItem();
    void markAndMoveDown();
    void goToMarked(bool forward);
    void restoreSelection();
    void replaceMarks(NameSet marks);
    std::vector<std::string> selectNames(const NameSet &wanted);
    std::vector<std::string> restoreStoredSelection();
    void applyMask(const std::string &mask, bool add);
    void keepCursorValid(const std::vector<std::string> &previousOrder);
    void focusEntry(const std::string &name);
    // `modifiers` as the click event carries them: Command (1 << 20) toggles, Shift (1 << 17) extends.
    void clickWithModifiers(const std::string &name, std::uint64_t modifiers);
    void moveCursorBy(std::int64_t rows, bool extend);
    void moveCursorToFirst(bool extend);
    void moveCursorToLast(bool extend);
    void selectParentRow();

    // -- File operations inside the pane (PaneModelOperations.cpp, PaneModelRenames.cpp) --
    // Each returns a future that finishes on the GUI thread with a text for the user, shown unchanged, or
    // none when the operation did all it was asked; none raises. Names are tested with PathSafety::checkName
    // first, and a refusal found before anything changed comes back at once. File-service calls run on the
    // background helper, one after another, through the service the operation took when it started; when the
    // work is done the pane is listed again keeping its entries (reload(true)), and then some operations put
    // the cursor on the name they made. Operations on several items never stop at a failed one: the text
    // counts the failures and joins their lines "<name>: <failure text>" with "; ". Nothing is ever
    // overwritten: a target is renamed onto only when the back-end said nothing is there
    // (NameAvailability), whatever the back-end's own rename would do.
    using OperationText = std::optional<std::string>;
    QFuture<OperationText> makeFolder(const std::string &name);
    // An empty file (created exclusively); only in a folder on this computer.
    QFuture<OperationText> makeFile(const std::string &name);
    // A copy of `name` in `folder` (the location when absent) named `newName`: a file or a whole tree, links
    // as links, every item created exclusively; only on this computer.
    QFuture<OperationText> copyBeside(const std::string &name, const std::string &newName,
                                      std::optional<std::string> folder = std::nullopt);
    // Renames an entry inside its folder; the cursor follows it. A target that exists, or whose existence
    // could not be checked, is refused, except for a change of letter case only.
    QFuture<OperationText> rename(const RemoteEntry &entry, const std::string &newName);
    QFuture<OperationText> setPermissions(std::uint16_t mode, const RemoteEntry &entry);
    QFuture<OperationText> deletePermanently(const std::vector<RemoteEntry> &entries);
    // Moves the entries to the Trash. A server or an archive has none: there they are deleted for good (the
    // confirmation says so). On this computer an item whose volume has no Trash stays, with advice to delete
    // it without the Trash.
    QFuture<OperationText> moveToTrash(const std::vector<RemoteEntry> &entries);
    // Moves items of this back-end into `folder` by renaming them, only when every name is free there:
    // checks all of them first and moves nothing when one is taken or cannot be checked.
    QFuture<OperationText> moveIntoFolder(const std::vector<std::string> &sources, const std::string &folder);
    // What the pane's service can do. Does not block.
    Capabilities fetchCapabilities() const;
    // Whether something is at `path`, asked of the pane's service of this moment; false on any failure.
    QFuture<bool> itemExists(const std::string &path);
    // Carries out a planned batch rename in the location (RenameRun, through the service and folder of this
    // moment) and remembers what completed in lastRenameBatch while the pane stays in that folder. The text
    // counts the files that could not be renamed and names the first three.
    QFuture<OperationText> renameBatch(const std::vector<RenamePlan::Entry> &entries);
    // Renames the last batch back, as a batch of its own that cannot be undone in turn.
    QFuture<OperationText> undoLastRename();

    // -- Type-ahead --
    const std::string &quickSearch() const { return quickSearch_; }
    bool quickSearchFailed() const { return quickSearchFailed_; }
    bool quickSearchActive() const { return quickSearchExpiry_.isActive(); }
    void typeAhead(const std::string &text, ListingSearch::Scope scope);
    void typeAheadBackspace(ListingSearch::Scope scope);
    void stepQuickSearch(int direction, ListingSearch::Scope scope);
    void endQuickSearch();
    void restartQuickSearchExpiry();

    // The idle time after which the type-ahead text is forgotten.
    static constexpr std::chrono::milliseconds quickSearchIdle{2000};
    static constexpr std::uint64_t commandModifier = 1ull << 20;
    static constexpr std::uint64_t shiftModifier = 1ull << 17;

signals:
    void changed(corvane::PaneModel::Field field);
    // A listing of the pane's folder came back and is shown, changed or not (a reload, a watched change);
    // what depends on the folder's disk, such as its free space, is read again.
    void folderListed();

private:
    // Stores `value`; whether it differs from what was there.
    template <typename T> bool assign(T &slot, T value);
    template <typename Change> void changeCursor(Change &&change);
    void afterLocationChange();
    void afterLockAssignment();
    void callOnLocationChange();
    bool refusedByLock(const std::string &path);
    QFuture<void> stepThroughHistory(Field from, Field to);
    // Lists the location through the service as it is now (reload's last step).
    void listLocation(std::int64_t ticket, bool keepEntries, std::shared_ptr<QPromise<void>> done);
    void applyListing(std::int64_t ticket, const std::string &listed, bool keptEntries,
                      const Outcome<ListingResult> &outcome);
    // After a listing through `service` failed with `error`: a dropped connection of the server shown is
    // noted and told.
    void noteListingFailure(const std::shared_ptr<FileService> &service, const TransferError &error);
    void resetAfterFreshLoad();
    struct RunningWalk;
    void applyWalkEvents(RunningWalk &run, std::vector<TreeWalk::Event> &events);
    void endWalk(RunningWalk &run);
    std::vector<FolderToMeasure> chooseFolders(bool onlyUnmeasured) const;
    bool wantsAutomaticMeasuring() const;
    void measurementEnded();
    void applyDiskListing(const std::string &listed, const Outcome<std::vector<RemoteEntry>> &outcome);
    void setQuickSearch(std::string text);
    void setQuickSearchFailed(bool failed);
    void moveCursorToMatch(const std::string &name);
    void rememberLastRemotePath(const std::string &path);
    // How an in-pane operation ended: its text, whether the pane is listed again, the name to focus then.
    struct OperationEnd {
        OperationText text;
        bool reloads = true;
        std::optional<std::string> focus;

        // Nothing was changed: the text comes back without a listing.
        static OperationEnd refusal(std::string text) { return {std::move(text), false, std::nullopt}; }
        // Work was done, all of it when `text` is absent: the pane is listed again, then `focus` gets the
        // cursor.
        static OperationEnd done(OperationText text = std::nullopt,
                                 std::optional<std::string> focus = std::nullopt)
        {
            return {std::move(text), true, std::move(focus)};
        }
    };
    QFuture<OperationText> runOperation(std::function<OperationEnd(std::stop_token)> work);
    void endOperation(const std::shared_ptr<QPromise<OperationText>> &promise, OperationEnd end);
    QFuture<OperationText> removeEach(const std::vector<RemoteEntry> &entries, bool toTrash);
    VisibleKey currentVisibleKey() const;
    const PreparedListing &prepared() const;

    // Untracked
    const Uuid id_;
    const std::string title_;
    UserDefaults &defaults_;
    PaneFactories factories_;
    std::int64_t contentVersion_ = 0;
    std::int64_t sizesVersion_ = 0;
    Generation refreshGeneration_;
    std::unique_ptr<DirectoryWatcher> watcher_;
    bool isFollowingDisk_ = false;
    Generation volumeCheck_; // of the automatic rule's background volume test
    mutable std::optional<std::pair<VisibleKey, Visible>> visibleCache_;
    mutable std::unique_ptr<PreparedListing> prepared_; // keys of content_'s entries; reset with content_
    std::weak_ptr<FileService> droppedService_;         // the last dropped connection the pane held

    // Tracked
    std::string location_;
    std::string localLocation_;
    Content content_;
    ListingCursor cursor_;
    bool isOnParentRow_ = false;
    TabLock lock_ = TabLock::unlocked;
    std::optional<std::string> customTitle_;
    std::optional<std::string> lockedLocation_;
    bool showsHiddenFiles_ = false;
    bool showsOnlyMarked_ = false;
    std::string filter_;
    SortKey sortKey_ = SortKey::name;
    bool sortAscending_ = true;
    std::map<Field, std::int64_t> counters_;
    std::optional<MaskRequest> maskRequest_;
    std::optional<std::string> inlineRenameName_;
    std::int64_t briefRows_ = 20;
    std::int64_t thumbnailColumns_ = 4;
    std::optional<std::string> archiveFailure_;
    ViewMode viewMode_ = ViewMode::full;
    std::function<void()> onLocationChange_;
    std::function<void(const std::string &, const std::string &)> onMoved_;
    std::shared_ptr<FileService> service_;
    std::int64_t unreadableNames_ = 0;
    bool isRemote_ = false;
    std::vector<std::string> history_;
    std::vector<std::string> forwardHistory_;
    std::optional<std::string> remoteTitle_;
    std::optional<ConnectionProfile> profile_;
    std::optional<NameSet> storedSelection_;
    std::optional<std::string> flatTitle_;
    std::map<std::string, std::string> flatPaths_;
    std::optional<std::string> flatOrigin_;
    std::optional<std::string> branchRoot_;
    bool isWalking_ = false;
    std::optional<std::string> walkNote_;
    std::int64_t walkGeneration_ = 0;
    std::shared_ptr<RunningWalk> walk_;
    DirectorySizes directorySizes_;
    SortableSizes sortableSizes_;
    bool isMeasuring_ = false;
    BackgroundTask measurement_;
    bool measuringIsAutomatic_ = false;
    bool automaticSizesStopped_ = false;
    std::string quickSearch_;
    bool quickSearchFailed_ = false;
    QTimer quickSearchExpiry_;
    std::optional<std::int64_t> remoteFreeBytes_;
    std::optional<ArchivePlace> beforeArchive_;
    std::unique_ptr<PaneFolderTree> tree_;
    std::vector<std::pair<std::string, std::string>> lastRenameBatch_;
};

template <typename Change> void PaneModel::changeCursor(Change &&change)
{
    // A change in place always notifies, whether or not the cursor ends up different.
    change(cursor_);
    setIsOnParentRow(false);
    emit changed(Field::cursor);
}

} // namespace corvane
