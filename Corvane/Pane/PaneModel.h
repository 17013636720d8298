#pragma once

// One tab of one side of the main window: where it is (a Place, its service and profile) and the parts that
// do the rest, each with change signals of its own: what the listing holds (PaneEntries), how it is shown
// (PaneDisplay), the cursor and marks (PaneSelection), listing and moving (PaneNavigation), its tab lock and
// title, history, type-ahead, flat listing, folder sizes, folder on disk and the values its view writes
// back; marking commands and file operations are controllers over it. A part reads the pane through the
// sources and hooks it is given; the pane tells the changes of its entries, display and selection again as
// changed(field), so one signal says every observable change. Commands ask its view for one-off actions
// through `requested`. It reaches files only through its FileService, on the GUI thread. A setter emits
// changed(field) only when the value differs (texts by canonical equivalence), after its hook; the cursor
// changed in place, the service, the archive place and the tree always emit; bookkeeping never does.

#include "Corvane/Pane/PaneFactories.h"
#include "Corvane/Pane/PaneTypes.h"
#include "TransferCore/Place.h"
#include "TransferCore/Tabs/SavedTab.h"
#include "TransferCore/Uuid.h"

#include <QObject>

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
class PaneSelection;
class PaneNavigation;
class PaneDisplay;
class PaneEntries;
class UserDefaults;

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
    // The cursor, the marks and the targets of commands.
    PaneSelection &selection() const { return *selection_; }
    // Listing the location, and every way it changes.
    PaneNavigation &navigation() const { return *navigation_; }
    // Hidden files, only marked, the filter, the order and the layout.
    PaneDisplay &display() const { return *display_; }
    // What the listing holds, and the entries shown.
    PaneEntries &entries() const { return *entries_; }

    // -- Identity and place --
    const Uuid &id() const { return id_; }
    const std::string &title() const { return title_; }
    // The folder shown: on this computer (also the inside of an archive there), or on the server the pane
    // shows, with the saved profile it was reached through. A server reached without a saved profile has no
    // profile id and an empty endpoint.
    const Place &place() const { return place_; }
    const std::string &location() const { return place_.path(); }
    void setLocation(std::string location);
    const std::string &localLocation() const { return localLocation_; }
    void setLocalLocation(std::string location);
    const std::shared_ptr<FileService> &service() const { return service_; }
    void setService(std::shared_ptr<FileService> service);
    // Whether the pane shows a server.
    bool isRemote() const { return !place_.isThisMachine(); }
    void setIsRemote(bool remote);
    const std::optional<ConnectionProfile> &profile() const { return profile_; }
    void setProfile(std::optional<ConnectionProfile> profile);
    const std::optional<std::string> &remoteTitle() const { return remoteTitle_; }
    void setRemoteTitle(std::optional<std::string> title);
    const std::optional<ArchivePlace> &beforeArchive() const { return beforeArchive_; }
    void setBeforeArchive(std::optional<ArchivePlace> place);

    // Asks the pane view for one action: emits `requested`.
    void request(Request request);
    // The path of a shown entry: in a flat listing where it was found, else in the location; none for a
    // name that is no safe child.
    std::optional<std::string> fullPath(const RemoteEntry &entry) const;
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
    void tellAgain();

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
    PaneSelection *selection_;
    PaneNavigation *navigation_;
    PaneDisplay *display_;
    PaneEntries *entries_;
    // Observable
    Place place_;
    std::string localLocation_;
    std::shared_ptr<FileService> service_;
    std::optional<std::string> remoteTitle_;
    std::optional<ConnectionProfile> profile_;
    std::optional<ArchivePlace> beforeArchive_;
    std::unique_ptr<PaneFolderTree> tree_;
};

// Whether the pane shows a folder of this computer's disk: not a server, not the inside of an archive.
bool isOnLocalDisk(const PaneModel &pane);

} // namespace corvane
