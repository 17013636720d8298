#pragma once

// One tab of one side of the main window: the service and folder it shows, what the listing holds, how it is
// filtered and sorted, and the cursor and marks. Its tab lock and title, history, type-ahead, flat listing,
// folder sizes, folder on disk and the values its view writes back are owned parts with change signals of
// their own; marking commands and file operations are controllers over it. Commands ask its view for one-off
// actions through `requested`. It reaches files only through its FileService, on the GUI thread: listings
// run on the background helper, numbered (refreshGeneration) so that only the latest is applied; a future
// that lists finishes once its listing was applied or dropped. A setter emits changed(field) only when the
// value differs (texts by canonical equivalence), after its hook; the cursor changed in place, the service,
// the archive place and the tree always emit; bookkeeping never does.

#include "Corvane/Pane/PaneFactories.h"
#include "Corvane/Pane/PaneTypes.h"
#include "Corvane/Pane/VisibleEntries.h"
#include "Corvane/Threads/Background.h"
#include "TransferCore/Listing/ListingCursor.h"
#include "TransferCore/Tabs/SavedTab.h"
#include "TransferCore/Uuid.h"

#include <QObject>
#include <QPromise>

#include <array>
#include <optional>

namespace corvane {

class PaneFlatView;
class PaneHistory;
class PaneOperations;
class PaneSizes;
class PaneTypeAhead;
class PaneFolderWatch;
class PaneViewState;
class PaneTabState;
class PaneMarks;
class UserDefaults;

// The last component of a path as a pane names it: "/" for the root, trailing slashes ignored.
std::string lastPathComponent(const std::string &path);

class PaneModel : public QObject {
    Q_OBJECT
public:
    using Content = PaneContent;
    using SortKey = PaneSortKey;
    using ViewMode = PaneViewMode;
    using MaskRequest = PaneMaskRequest;
    using Request = PaneRequest;

    // The observable properties.
    enum class Field {
        // clang-format off
        location, localLocation, service, isRemote, profile, remoteTitle, beforeArchive,
        tree, content, unreadableNames, showsHiddenFiles, showsOnlyMarked, filter, sortKey, sortAscending,
        viewMode, cursor, isOnParentRow,
        // clang-format on
    };
    Q_ENUM(Field)

    using ArchivePlace = PaneArchivePlace;
    using Visible = VisibleListing;

    // Does not list the folder: its owner loads it. `defaults` holds the remembered server folders and the
    // settings the pane follows, and must outlive the pane.
    PaneModel(std::string title, std::shared_ptr<FileService> service, std::string location,
              UserDefaults &defaults, PaneFactories factories = {}, QObject *parent = nullptr);
    ~PaneModel() override;

    // -- Owned parts --
    PaneHistory &history() const { return *history_; }
    PaneTypeAhead &typeAhead() const { return *typeAhead_; }
    PaneFlatView &flat() const { return *flat_; }
    PaneSizes &sizes() const { return *sizes_; }
    PaneOperations &operations() const { return *operations_; }
    PaneViewState &viewState() const { return *viewState_; }
    PaneFolderWatch &folderWatch() const { return *folderWatch_; }
    PaneTabState &tabState() const { return *tabState_; }
    PaneMarks &marks() const { return *marks_; }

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

    // -- What it shows, and how --
    const Content &content() const { return *content_; }
    void setContent(Content content);
    std::int64_t contentVersion() const { return contentVersion_; }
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
    // A new key starts ascending; the current key again reverses the direction.
    void sortBy(SortKey key);
    ViewMode viewMode() const { return viewMode_; }
    void setViewMode(ViewMode mode);
    std::int64_t refreshGeneration() const { return refreshGeneration_.value(); }
    // The entries shown, computed only when one of their inputs changed.
    const Visible &visibleEntries() const;
    // The same, shared: a holder keeps them (and the listing they point into) as they were.
    const std::shared_ptr<const Visible> &sharedVisibleEntries() const;
    // The names of the listing in listing order; absent unless the content holds entries.
    std::optional<std::vector<std::string>> listedNames() const;
    // Asks the pane view for one action: emits `requested`.
    void request(Request request);

    // -- Cursor, marks and targets (PaneModelCursor.cpp; commands on the marks in PaneMarks) --
    const ListingCursor &cursor() const { return cursor_; }
    void setCursor(ListingCursor cursor);
    // Changes the cursor in place; always emits, whether or not it ends up different.
    void changeCursor(const std::function<void(ListingCursor &)> &change);
    bool isOnParentRow() const { return isOnParentRow_; }
    void setIsOnParentRow(bool onParentRow);
    std::vector<RemoteEntry> targets() const;
    std::vector<std::string> targetPaths() const;
    std::optional<std::string> fullPath(const RemoteEntry &entry) const;
    bool hasTargets() const;
    bool hasSingleTarget() const;
    std::optional<RemoteEntry> cursorEntry() const;
    std::string targetFolderOrLocation() const;
    std::vector<std::string> markedNames() const;
    std::vector<RemoteEntry> markedEntries() const;
    void keepCursorValid(const std::vector<std::string> &previousOrder);
    void focusEntry(const std::string &name);
    void moveCursorBy(std::int64_t rows, bool extend);
    void moveCursorToFirst(bool extend);
    void moveCursorToLast(bool extend);
    void selectParentRow();

    // -- Loading and moving (PaneModelLoading.cpp; every asynchronous one finishes on the GUI thread) --
    // Lists the location again. keepEntries: a refresh that keeps the shown entries, the cursor on its
    // entry (or a neighbour) and the marks of names still there; else a fresh load.
    QFuture<void> reload(bool keepEntries);
    // The one step under every folder change; a locked tab refuses another folder (Request::lockRefusal).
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
    // The connection of `service` dropped. When the pane holds it (also behind an open archive), its next
    // listing first takes a live connection from PaneFactories::liveService; failing that, the listing fails.
    void connectionDropped(const std::shared_ptr<FileService> &service);
    // Whether the pane shows a server through a connection that dropped, and so lists through a new one.
    bool showsDroppedConnection() const;
    bool canGoUp() const;
    // Up to 10 earlier locations, most recent first, without the current one and without repeats.
    std::vector<std::string> recentLocations() const;
    // Profile id (empty on this computer), location and flat title (empty when none).
    std::array<std::string, 3> viewIdentity() const;
    SavedTab savedTab() const;
    PaneFolderTree *tree() const { return tree_.get(); }
    void toggleDirectoryTree();
    // Stops the pane's background work before its tab goes away.
    void shutDown();

signals:
    void changed(corvane::PaneModel::Field field);
    void requested(corvane::PaneRequest request);
    // A listing of the folder came back and is shown, changed or not; what depends on its disk is read again.
    void folderListed();

private:
    struct VisibleCache;
    void afterLocationChange();
    bool refusedByLock(const std::string &path);
    QFuture<void> stepThroughHistory(bool back);
    // Goes to `path` as a new way on: the current folder joins the history.
    QFuture<void> leaveTo(const std::string &path);
    void listLocation(std::int64_t ticket, bool keepEntries, std::shared_ptr<QPromise<void>> done);
    // Takes the listing's entries out of `outcome`.
    void applyListing(std::int64_t ticket, const std::string &listed, bool keptEntries,
                      Outcome<ListingResult> outcome);
    void noteListingFailure(const std::shared_ptr<FileService> &service, const TransferError &error);
    void resetAfterFreshLoad();
    void rememberLastRemotePath(const std::string &path);
    const PreparedListing &prepared() const;

    const Uuid id_;
    const std::string title_;
    UserDefaults &defaults_;
    PaneFactories factories_;
    PaneHistory *history_; // the parts are children of the pane

    PaneTypeAhead *typeAhead_;
    PaneFlatView *flat_;
    PaneSizes *sizes_;
    PaneOperations *operations_;
    PaneViewState *viewState_;
    PaneFolderWatch *folderWatch_;
    PaneTabState *tabState_;
    PaneMarks *marks_;
    // Bookkeeping
    std::int64_t contentVersion_ = 0;
    Generation refreshGeneration_;
    mutable std::unique_ptr<VisibleCache> visibleCache_;
    mutable std::unique_ptr<PreparedListing> prepared_; // keys of content_'s entries; reset with content_
    // The listing is shared with the visible entries that point into it; never null, never changed in place.
    std::weak_ptr<FileService> droppedService_; // the last dropped connection the pane held
    // Observable
    std::string location_;
    std::string localLocation_;
    std::shared_ptr<const Content> content_ = std::make_shared<const Content>();
    ListingCursor cursor_;
    bool isOnParentRow_ = false;
    bool showsHiddenFiles_ = false;
    bool showsOnlyMarked_ = false;
    std::string filter_;
    SortKey sortKey_ = SortKey::name;
    bool sortAscending_ = true;
    ViewMode viewMode_ = ViewMode::full;
    std::shared_ptr<FileService> service_;
    std::int64_t unreadableNames_ = 0;
    bool isRemote_ = false;
    std::optional<std::string> remoteTitle_;
    std::optional<ConnectionProfile> profile_;
    std::optional<ArchivePlace> beforeArchive_;
    std::unique_ptr<PaneFolderTree> tree_;
};

} // namespace corvane
