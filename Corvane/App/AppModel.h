#pragma once

// The application model: the one object that builds and owns every model of the application, among them the
// two sides with the focus (PaneSides) and the three messages (AppMessages), holds what the windows, menus
// and commands share and brings the models to life once the main window shows.
//
// Two orders are this class's own, and every model that joins the application takes its place in them:
// - construction (AppModel.cpp): the models one after another, the private folders, the database with its
//   three stores (or a temporary one for this run), the two sides restored from the settings, and last the
//   start-up message;
// - start (AppStart.cpp): a list of named steps run in turn, the ones that wait for a listing or a store
//   resuming when it is done, the others back to back.
//
// Construction reads the settings file and opens the database, so it blocks on the disk: it runs once, before
// the event loop and before any window. When not even a temporary database opens, the process stops there
// (message on stderr, a message box where there is a display, exit status 1). After construction nothing
// here waits on the disk: store and disk work runs on the background helper (Corvane/Threads/Background.h).
//
// Lives on the GUI thread; every member is called there. Observation: a setter stores silently an equal value
// and otherwise emits changed(field) once the new value is in place.

#include <QFuture>
#include <QObject>

#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace corvane {

// The models are declared here and defined in their own headers, so that a change to one of them rebuilds
// only the files that use it: include the header of each model you call.
class AnalyticsEmitter;
class AppMessages;
class ArchivesController;
class CommandDispatcher;
class CommandLineModel;
class ConnectionModel;
class DiagnosticsModel;
class EditOpenController;
class FavoritesController;
class InteractionCenter;
class InteractionPresenter;
class LocalFileService;
class MainThreadWatchdog;
class NetworkMonitor;
class PaneConnectionsController;
class PanePlacesController;
class PaneRefreshController;
class PaneSides;
class PowerController;
class Preferences;
class PreviewModel;
class ProfilesModel;
class QueueModel;
class RemoteEditController;
class RemoteEditModel;
class ServersController;
class ShortcutsModel;
class StylingModel;
class SyncController;
class TabLayoutsController;
class TerminalController;
class ToolsController;
class TransferActivity;
class TransfersController;
class UserDefaults;
class VolumesModel;
class WindowRequests;
struct AppDatabase;

class AppModel : public QObject {
    Q_OBJECT
public:
    enum class Field {
        didStart,
    };
    Q_ENUM(Field)

    // The storage keys of the two sides' tabs.
    static constexpr std::string_view leftTabsKey = "pane.left.tabs";
    static constexpr std::string_view rightTabsKey = "pane.right.tabs";

    // Builds every model in the application's construction order (above). Blocks on the disk.
    explicit AppModel(QObject *parent = nullptr);
    ~AppModel() override;

    // Runs the start sequence once; a later call, also one made while the first is still waiting, returns
    // a finished future at once. The future finishes on the GUI thread after the last step. Raises nothing:
    // each step deals with its own failures.
    QFuture<void> start();
    bool didStart() const { return didStart_; }

    // -- The models --
    UserDefaults &settings() const { return *settings_; }
    Preferences &preferences() const { return *preferences_; }
    // The command line under the panes, kept for the life of the application.
    CommandLineModel &commandLine() const { return *commandLine_; }
    // The diagnostic log; its redactor follows the saved servers' host and user names.
    DiagnosticsModel &diagnostics() const { return *diagnostics_; }
    // Usage analytics: no destination; enabled by the start sequence as "privacy.analytics" says.
    AnalyticsEmitter &analytics() const { return *analytics_; }
    InteractionCenter &interactions() const { return *interactions_; }
    // Shows the broker's questions on the main window once the window has been given to it.
    InteractionPresenter &interactionPresenter() const { return *interactionPresenter_; }
    ShortcutsModel &shortcuts() const { return *shortcuts_; }
    StylingModel &styling() const { return *styling_; }
    // The saved servers, groups and favourites; loaded by the start sequence.
    ProfilesModel &profiles() const { return *profiles_; }
    // The live server connections, one per saved server.
    ConnectionModel &connections() const { return *connections_; }
    // The main-thread watchdog; started last by the start sequence.
    MainThreadWatchdog &watchdog() const { return *watchdog_; }
    const std::shared_ptr<LocalFileService> &localService() const { return localService_; }
    const AppDatabase &database() const { return *database_; }
    const std::filesystem::path &applicationFolder() const { return applicationFolder_; }
    const std::filesystem::path &remoteEditsFolder() const { return remoteEditsFolder_; }
    // Local copies of server files for the preview, in "PreviewCache"; pruned by the start sequence.
    PreviewModel &preview() const { return *preview_; }
    // Where file promises of dragged server files go; deleted at every start, never made by construction.
    const std::filesystem::path &promiseDirectory() const { return promiseDirectory_; }
    // The transfer queues and their rows.
    QueueModel &queue() const { return *queue_; }
    // The files under remote editing; its sessions are restored by the start sequence.
    RemoteEditModel &remoteEdits() const;
    // Remote editing: the model above, reaching the saved servers and sending saves through the queue.
    RemoteEditController &remoteEditing() const { return *remoteEditing_; }
    // The mounted volumes, for the panes' headers and the drives list.
    VolumesModel &volumes() const { return *volumes_; }
    // The network, followed from the end of the start sequence on.
    NetworkMonitor &network() const { return *network_; }

    // -- The two sides and the focus; the three messages; the window's requests --
    PaneSides &sides() const { return *sides_; }
    AppMessages &messages() const { return *messages_; }
    // What the main window follows: its requests and the models of its sheets.
    WindowRequests &requests() const { return *requests_; }

    // -- Refresh of changed folders, synchronised browsing and the exchange of the sides --
    PaneRefreshController &paneRefresh() const { return *paneRefresh_; }
    // -- Volumes, listed names and new tabs --
    PanePlacesController &panePlaces() const { return *panePlaces_; }

    // -- Transfers --
    // Transfers between the panes and into them: the queue's one way in, the staged copy or move, the
    // clipboard and drops.
    TransfersController &transfers() const { return *transfers_; }
    // The sleep inhibition, the launcher badge and its text, "Transfer finished".
    TransferActivity &transferActivity() const { return *transferActivity_; }

    // -- Servers in the panes --
    // Opening and disconnecting saved servers in the panes.
    ServersController &servers() const { return *servers_; }

    // -- Sleep, wake and the network --
    // The queue paused before sleep and checked again after wake, and requeued when a network is back.
    PowerController &power() const { return *power_; }

    // -- Commands --
    // Where every key, menu row and button that names a command ends.
    CommandDispatcher &dispatcher() const { return *dispatcher_; }

    // -- Edit, open and preview of the cursor's file --
    EditOpenController &editOpen() const { return *editOpen_; }

    // -- Comparing the panes and their file tools --
    ToolsController &tools() const { return *tools_; }
    // -- Archives: pack, unpack, join and test --
    ArchivesController &archives() const { return *archives_; }
    // -- Synchronising the panes' folders --
    SyncController &sync() const { return *sync_; }

    // -- Terminals --
    // The desktop's terminal and the SSH sessions on saved servers, each in a window of its own.
    TerminalController &terminals() const { return *terminals_; }

    // -- Saved tab layouts --
    // The saved layouts of both sides' tabs: loaded by the start sequence, saved, opened and removed.
    TabLayoutsController &tabLayouts() const { return *tabLayouts_; }

    // -- Favourite folders --
    // The local favourites and the server favourites, kept and opened again.
    FavoritesController &favorites() const { return *favorites_; }

signals:
    void changed(corvane::AppModel::Field field);

public:
    // One step of the start sequence. A step that waits for something returns a future that finishes when
    // it is done; the others do their work at once and return a finished future.
    struct StartStep {
        const char *name;
        std::function<QFuture<void>()> run;
    };
    // The start sequence in its order.
    std::vector<StartStep> startSteps();

private:
    void setDidStart(bool started);
    // The hooks through which the connection and profiles models reach the rest of the application. Each
    // holds this model through a QPointer, without owning it.
    void installModelHooks();

    // First, so that it goes last: whatever goes before it may still say something.
    std::unique_ptr<AppMessages> messages_;
    std::unique_ptr<WindowRequests> requests_;
    std::unique_ptr<UserDefaults> settings_;
    // Declared after the settings store, so that they go before it.
    std::unique_ptr<Preferences> preferences_;
    std::unique_ptr<CommandLineModel> commandLine_;
    std::unique_ptr<DiagnosticsModel> diagnostics_;
    std::unique_ptr<AnalyticsEmitter> analytics_;
    std::unique_ptr<NetworkMonitor> network_;
    std::unique_ptr<ShortcutsModel> shortcuts_;
    std::unique_ptr<InteractionCenter> interactions_;
    std::unique_ptr<InteractionPresenter> interactionPresenter_;
    std::unique_ptr<StylingModel> styling_;
    std::unique_ptr<VolumesModel> volumes_;
    std::shared_ptr<LocalFileService> localService_;
    std::unique_ptr<PaneSides> sides_;
    std::unique_ptr<PaneRefreshController> paneRefresh_;
    std::unique_ptr<PanePlacesController> panePlaces_;
    std::filesystem::path applicationFolder_;
    std::unique_ptr<PreviewModel> preview_;
    std::filesystem::path promiseDirectory_;
    std::unique_ptr<MainThreadWatchdog> watchdog_;
    std::unique_ptr<AppDatabase> database_;
    std::filesystem::path remoteEditsFolder_;
    std::unique_ptr<ProfilesModel> profiles_;
    std::unique_ptr<ConnectionModel> connections_;
    // After the connections and the sides, so that it goes before them: the panes reach the servers through
    // it, and it tells them of the dropped connections.
    std::unique_ptr<PaneConnectionsController> paneConnections_;
    // Declared after the connections, so that its sessions go before them.
    std::unique_ptr<TerminalController> terminals_;
    std::unique_ptr<ServersController> servers_;
    std::unique_ptr<FavoritesController> favorites_;
    std::unique_ptr<TabLayoutsController> tabLayouts_;

    bool didStart_ = false;
    // Declared last, so that it goes first: its queues use the state store and the interaction center.
    std::unique_ptr<QueueModel> queue_;
    // After the queue, so that they go before it: they follow it and send through it.
    std::unique_ptr<TransferActivity> transferActivity_;
    // After the queue and the activity, so that it goes before them: it pauses the one and updates the other.
    std::unique_ptr<PowerController> power_;
    std::unique_ptr<TransfersController> transfers_;
    // After the transfers, so that it goes before them: it hands them names left out.
    std::unique_ptr<ToolsController> tools_;
    // After the transfers, so that it goes before them: it queues what it made for a server.
    std::unique_ptr<ArchivesController> archives_;
    // After the queue, so that it goes before it: its runs wait on the queue.
    std::unique_ptr<SyncController> sync_;
    // After the queue, so that it goes before it: its sends wait on the queue.
    std::unique_ptr<RemoteEditController> remoteEditing_;
    // After remote editing, so that it goes before the remote-edit model it starts edits in.
    std::unique_ptr<EditOpenController> editOpen_;
    // Last, so that it goes first: it reaches every model.
    std::unique_ptr<CommandDispatcher> dispatcher_;
};

} // namespace corvane
