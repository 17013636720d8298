#pragma once

// The application model: the one object that builds and owns every model and controller of the application
// and brings them to life once the main window shows. Widgets are given the models they use (their Models
// structs, filled in WindowModels.cpp and AppMenus.cpp), not this class.
//
// Three orders are this class's own, and every model that joins the application takes its place in them:
// - construction (AppModel.cpp): the models, the private folders, the database with its three stores (or a
//   temporary one for this run), the sides restored from the settings, the controllers, the start-up message.
//   It blocks on the disk, once, before the event loop; when not even a temporary database opens, the process
//   stops (stderr, a message box, exit status 1);
// - start (AppStart.cpp): named steps run in turn, those that wait for a listing or a store resuming when it
//   is done; what they load or turn on (saved servers, tab layouts, remote edits, the network …) waits for
//   it;
// - destruction: each member is declared after those it uses, so it goes before them; the messages first.
// GUI thread only. After construction nothing here waits on the disk (Corvane/Threads/Background.h).

#include "Corvane/Shared/AutomationModels.h"

#include <QFuture>
#include <QObject>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace corvane {

// Declared here and defined in their own headers: include the header of each model you call.
class AnalyticsEmitter;
class AppMessages;
class ArchivesController;
class CommandRegistry;
class CommandLineModel;
class ConnectionModel;
class DiagnosticsModel;
class EditOpenController;
class FavoritesController;
class FocusedPaneCommands;
class InteractionCenter;
class InteractionPresenter;
class KeyMonitor;
class LocalFileService;
class MainThreadWatchdog;
class ModelServerLookup;
class ModelServerSettings;
class NetworkMonitor;
class OutputPanels;
class PaneConnectionsController;
class PanePlacesController;
class PaneRefreshController;
class PaneRequests;
class PaneSides;
class PowerController;
class Preferences;
class PreviewModel;
class ProfilesModel;
class QueueModel;
class RemoteEditController;
class RemoteEditModel;
class ServersController;
class ServicesProvider;
class SettingsRequest;
class ShortcutsModel;
class StylingModel;
class SyncController;
class TabLayoutsController;
class TerminalController;
class ToolsController;
class TransferActivity;
class ToolbarModel;
class TransfersController;
class UpdaterModel;
class UserDefaults;
class VolumesModel;
class WhatsNewModel;
class WindowRequests;
struct AppDatabase;

class AppModel : public QObject {
    Q_OBJECT
public:
    enum class Field { didStart };
    Q_ENUM(Field)

    // The storage keys of the two sides' tabs.
    static constexpr std::string_view leftTabsKey = "pane.left.tabs";
    static constexpr std::string_view rightTabsKey = "pane.right.tabs";

    // Builds every model in the construction order. Blocks on the disk.
    explicit AppModel(QObject *parent = nullptr);
    ~AppModel() override;

    // Runs the start sequence once (later calls return a finished future at once); finishes on the GUI
    // thread after the last step. Raises nothing: each step deals with its own failures.
    QFuture<void> start();
    bool didStart() const { return didStart_; }
    // What the command-line automation reaches: none until the first start step has run.
    const AutomationModels *automationModels() const { return automation_ ? &*automation_ : nullptr; }

    // A step that waits returns a future that finishes when it is done, the others a finished one.
    struct StartStep {
        const char *name;
        std::function<QFuture<void>()> run;
    };
    std::vector<StartStep> startSteps(); // in their order

    // -- Settings, log and the application's places --
    UserDefaults &settings() const { return *settings_; }
    Preferences &preferences() const { return *preferences_; }
    // Where the assistant looks for its language model.
    ModelServerSettings &modelServer() const { return *modelServer_; }
    ShortcutsModel &shortcuts() const { return *shortcuts_; }
    StylingModel &styling() const { return *styling_; }
    ToolbarModel &toolbar() const { return *toolbar_; }
    WhatsNewModel &whatsNew() const { return *whatsNew_; }
    UpdaterModel &updater() const { return *updater_; }
    DiagnosticsModel &diagnostics() const { return *diagnostics_; }
    AnalyticsEmitter &analytics() const { return *analytics_; }
    MainThreadWatchdog &watchdog() const { return *watchdog_; }
    NetworkMonitor &network() const { return *network_; }
    const AppDatabase &database() const { return *database_; }
    const std::shared_ptr<LocalFileService> &localService() const { return localService_; }
    const std::filesystem::path &applicationFolder() const { return applicationFolder_; }
    const std::filesystem::path &remoteEditsFolder() const { return remoteEditsFolder_; }
    // Where dragged server files' promises go; emptied at every start, never made by construction.
    const std::filesystem::path &promiseDirectory() const { return promiseDirectory_; }

    // -- What the windows follow: the sides and the focus, the messages, the requests, the questions --
    PaneSides &sides() const { return *sides_; }
    // What the panes' views ask of the application, every ask connected to its owner.
    PaneRequests &paneRequests() const { return *paneRequests_; }
    AppMessages &messages() const { return *messages_; }
    WindowRequests &requests() const { return *requests_; }
    InteractionCenter &interactions() const { return *interactions_; }
    // Shows the center's questions on the main window once it has one.
    InteractionPresenter &interactionPresenter() const { return *interactionPresenter_; }
    CommandLineModel &commandLine() const { return *commandLine_; }
    VolumesModel &volumes() const { return *volumes_; }
    PreviewModel &preview() const { return *preview_; }
    // Where a file goes or comes from, and which printer: the desktop's panels, or a test's in their place.
    OutputPanels &panels() const { return *panels_; }
    // The desktop's services for the focused pane's files.
    ServicesProvider &services() const { return *services_; }
    // Raised by "Settings…"; the application shows the settings window.
    SettingsRequest &settingsRequest() const { return *settingsRequest_; }

    // -- Servers, queues and remote editing --
    ProfilesModel &profiles() const { return *profiles_; }
    ConnectionModel &connections() const { return *connections_; }
    QueueModel &queue() const { return *queue_; }
    RemoteEditModel &remoteEdits() const; // remoteEditing()'s
    RemoteEditController &remoteEditing() const { return *remoteEditing_; }

    // -- The controllers, each given only the models it uses (see their headers) --
    // Where every key, menu row and button that names a command ends: each command as its owner registered
    // it.
    CommandRegistry &commands() const { return *commands_; }
    // Makes the key-down monitor over the commands, the shortcuts and the main window, and installs it on the
    // application; a later call does nothing. The start sequence calls it.
    void installKeyMonitor();
    // The monitor installKeyMonitor made, or none before.
    KeyMonitor *keyMonitor() const { return keyMonitor_.get(); }
    // Refresh of changed folders, synchronised browsing and the exchange of the sides.
    PaneRefreshController &paneRefresh() const { return *paneRefresh_; }
    PanePlacesController &panePlaces() const { return *panePlaces_; }
    TransfersController &transfers() const { return *transfers_; }
    TransferActivity &transferActivity() const { return *transferActivity_; }
    ServersController &servers() const { return *servers_; }
    PowerController &power() const { return *power_; }
    EditOpenController &editOpen() const { return *editOpen_; }
    ToolsController &tools() const { return *tools_; }
    ArchivesController &archives() const { return *archives_; }
    SyncController &sync() const { return *sync_; }
    TerminalController &terminals() const { return *terminals_; }
    TabLayoutsController &tabLayouts() const { return *tabLayouts_; }
    FavoritesController &favorites() const { return *favorites_; }

signals:
    void changed(corvane::AppModel::Field field);

private:
    void setDidStart(bool started);
    void installModelHooks();
    // The start steps in four parts, in their order (AppStart.cpp).
    std::vector<StartStep> wiringSteps();
    std::vector<StartStep> paneSteps();
    std::vector<StartStep> restoringSteps();
    std::vector<StartStep> followingSteps();
    // The construction order, step by step (AppModel.cpp): the settings, the log and the updater; the
    // models the windows follow; the private folders and the database; the servers and the two sides; the
    // controllers of servers, favourites and layouts; the queues, transfers and tools; editing.
    void makeSettings();
    void makeWindowModels();
    void makeStorage();
    void makeSides();
    void makeServerControllers();
    void makeTransfers();
    void makeEditing();
    // Has every owner register its commands (AppModel.cpp).
    void registerCommands();

    std::unique_ptr<AppMessages> messages_;
    std::unique_ptr<WindowRequests> requests_;
    std::unique_ptr<UserDefaults> settings_;
    std::unique_ptr<Preferences> preferences_;
    std::unique_ptr<ModelServerSettings> modelServer_;
    // Made by the start sequence.
    std::unique_ptr<ModelServerLookup> modelServerLookup_;
    std::unique_ptr<WhatsNewModel> whatsNew_;
    std::unique_ptr<CommandLineModel> commandLine_;
    std::unique_ptr<DiagnosticsModel> diagnostics_;
    // Before the settings store it uses, so that it goes first.
    std::unique_ptr<UpdaterModel> updater_;
    std::unique_ptr<AnalyticsEmitter> analytics_;
    std::unique_ptr<NetworkMonitor> network_;
    std::unique_ptr<ShortcutsModel> shortcuts_;
    std::unique_ptr<InteractionCenter> interactions_;
    std::unique_ptr<InteractionPresenter> interactionPresenter_;
    std::unique_ptr<OutputPanels> panels_;
    std::unique_ptr<SettingsRequest> settingsRequest_;
    std::unique_ptr<StylingModel> styling_;
    std::unique_ptr<ToolbarModel> toolbar_;
    std::unique_ptr<VolumesModel> volumes_;
    std::shared_ptr<LocalFileService> localService_;
    // Made once the controllers it reaches are, but before the sides: the panes' late results reach it.
    std::unique_ptr<PaneRequests> paneRequests_;
    std::unique_ptr<PaneSides> sides_;
    std::unique_ptr<PaneRefreshController> paneRefresh_;
    std::unique_ptr<PanePlacesController> panePlaces_;
    std::unique_ptr<ServicesProvider> services_;
    std::filesystem::path applicationFolder_;
    std::unique_ptr<PreviewModel> preview_;
    std::filesystem::path promiseDirectory_;
    std::unique_ptr<MainThreadWatchdog> watchdog_;
    std::unique_ptr<AppDatabase> database_;
    std::filesystem::path remoteEditsFolder_;
    std::unique_ptr<ProfilesModel> profiles_;
    std::unique_ptr<ConnectionModel> connections_;
    // The panes reach the servers through it, and it tells them of the dropped connections.
    std::unique_ptr<PaneConnectionsController> paneConnections_;
    std::unique_ptr<TerminalController> terminals_;
    std::unique_ptr<ServersController> servers_;
    std::unique_ptr<FavoritesController> favorites_;
    std::unique_ptr<TabLayoutsController> tabLayouts_;
    bool didStart_ = false;
    std::unique_ptr<QueueModel> queue_;
    std::unique_ptr<TransferActivity> transferActivity_;
    std::unique_ptr<PowerController> power_;
    std::unique_ptr<TransfersController> transfers_;
    std::unique_ptr<ToolsController> tools_;
    std::unique_ptr<ArchivesController> archives_;
    std::unique_ptr<SyncController> sync_;
    std::unique_ptr<RemoteEditController> remoteEditing_;
    std::unique_ptr<EditOpenController> editOpen_;
    std::unique_ptr<FocusedPaneCommands> focusedPaneCommands_;
    std::optional<AutomationModels> automation_;
    // Last, so that it goes first: its commands reach every model.
    std::unique_ptr<CommandRegistry> commands_;
    // Goes before the registry whose commands it runs.
    std::unique_ptr<KeyMonitor> keyMonitor_;
};

} // namespace corvane
