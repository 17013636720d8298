#include "Corvane/App/AppModel.h"
#include "Corvane/App/PaneRequestAnswers.h"
#include "Corvane/RemoteEdit/EditOpenController.h"
#include "Corvane/Shared/WindowRequests.h"
#include "TransferCore/Stores/SyncBaselineStore.h"

#include "Corvane/App/AppDatabase.h"
#include "Corvane/App/AppMenus.h"
#include "Corvane/App/PowerController.h"
#include "Corvane/App/WindowModels.h"
#include "Corvane/Archives/ArchivesController.h"
#include "Corvane/Assistant/ModelServerLookup.h"
#include "Corvane/Assistant/ModelServerSettings.h"
#include "Corvane/CommandLine/CommandLineModel.h"
#include "Corvane/Commands/CommandRegistry.h"
#include "Corvane/Connections/ConnectionModel.h"
#include "Corvane/FileTools/ChecksumModel.h"
#include "Corvane/FileTools/CompareModel.h"
#include "Corvane/FileTools/SearchModel.h"
#include "Corvane/FileTools/ToolsController.h"
#include "Corvane/Interaction/InteractionCenter.h"
#include "Corvane/Interaction/InteractionPresenter.h"
#include "Corvane/Keyboard/KeyMonitor.h"
#include "Corvane/Keyboard/ShortcutsModel.h"
#include "Corvane/MainWindow/WindowCommands.h"
#include "Corvane/Menus/OutputPanels.h"
#include "Corvane/Pane/DirectoryTree.h"
#include "Corvane/Pane/FocusedPaneCommands.h"
#include "Corvane/Pane/PaneRequests.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Pane/PaneSizes.h"
#include "Corvane/Pane/PaneTabsModel.h"
#include "Corvane/Panes/AppPaneCommands.h"
#include "Corvane/Panes/PaneConnectionsController.h"
#include "Corvane/Panes/PaneRefreshController.h"
#include "Corvane/Panes/TabLayoutsController.h"
#include "Corvane/Preferences/Preferences.h"
#include "Corvane/Preferences/SettingsRequest.h"
#include "Corvane/Preview/PreviewModel.h"
#include "Corvane/Profiles/FavoritesController.h"
#include "Corvane/Profiles/ProfilesModel.h"
#include "Corvane/Profiles/ServersController.h"
#include "Corvane/Queue/QueueModel.h"
#include "Corvane/Queue/TransferActivity.h"
#include "Corvane/Queue/TransfersController.h"
#include "Corvane/RemoteEdit/RemoteEditController.h"
#include "Corvane/RemoteEdit/RemoteEditModel.h"
#include "Corvane/Settings/PreferenceCommands.h"
#include "Corvane/Shared/AppMessages.h"
#include "Corvane/Shared/DiagnosticsModel.h"
#include "Corvane/Styling/StylingModel.h"
#include "Corvane/Sync/SyncController.h"
#include "Corvane/Sync/SyncModel.h"
#include "Corvane/Terminal/TerminalController.h"
#include "Corvane/Toolbar/ToolbarModel.h"
#include "Corvane/Updates/UpdaterModel.h"
#include "Corvane/Viewer/ServicesProvider.h"
#include "Corvane/Viewer/ViewerModel.h"
#include "Corvane/Volumes/PanePlacesController.h"
#include "Corvane/Volumes/VolumesModel.h"
#include "Corvane/WhatsNew/WhatsNewModel.h"
#include "LocalFS/HomeFolder.h"
#include "LocalFS/LocalFileService.h"
#include "Platform/AppPaths.h"
#include "Platform/DirectoryWatcher.h"
#include "Platform/PrivateFiles.h"
#include "Platform/UserDefaults.h"
#include "TransferCore/Diagnostics/Analytics.h"
#include "TransferCore/Diagnostics/MainThreadWatchdog.h"
#include "TransferCore/Diagnostics/StallLog.h"
#include "TransferCore/Profiles/ConnectionProfile.h"
#include "TransferCore/SystemLog.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QGuiApplication>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

#include <sys/stat.h>

namespace corvane {

namespace {

std::filesystem::path localPath(const QString &path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

// Makes `folder` private (0700), saying in the system log why it could not; the run goes on without it.
void makePrivateFolder(const std::filesystem::path &folder)
{
    if (const auto failure = PrivateFiles::makePrivateFolder(folder))
        SystemLog::write(SystemLog::Level::error, "session", *failure);
}

// Whether a person can see a message box: a widget application on a real display.
bool hasDisplay()
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return false;
    const QString platform = QGuiApplication::platformName();
    return platform != QStringLiteral("offscreen") && platform != QStringLiteral("minimal");
}

// What `controller` says goes to the messages.
template <typename Controller> void sayThrough(AppMessages &messages, Controller &controller)
{
    QObject::connect(&controller, &Controller::said, &messages,
                     [&messages](AppMessage kind, const QString &text) { messages.setMessage(kind, text); });
}

[[noreturn]] void stopWithoutDatabase()
{
    std::fprintf(stderr, "%s\n", AppDatabase::fatalText);
    std::fflush(stderr);
    if (hasDisplay())
        QMessageBox::critical(nullptr, QStringLiteral("Corvane"), QString::fromUtf8(AppDatabase::fatalText));
    std::exit(1);
}

} // namespace

AppModel::AppModel(QObject *parent)
    : QObject(parent), messages_(std::make_unique<AppMessages>()),
      requests_(std::make_unique<WindowRequests>())
{
    makeSettings();
    makeWindowModels();
    makeStorage();
    makeSides();
    makeServerControllers();
    makeTransfers();
    makeEditing();
    registerCommands();
    // The panes' asks, each connected to its owner; a missed one stops the program here rather than leave
    // a person's request unanswered.
    paneRequests_ = answeredPaneRequests(*this);
    if (const QStringList missing = paneRequests_->unanswered(); !missing.isEmpty())
        qFatal("The panes' requests %s have no answer", qPrintable(missing.join(QStringLiteral(", "))));

    // The start-up message, then the hooks between the models.
    messages_->setMessage(AppMessage::startupError, database_->warning);
    installModelHooks();
}

void AppModel::makeSettings()
{
    // The settings, in their private folder.
    const QString settingsFile = AppPaths::settingsFile();
    makePrivateFolder(localPath(QFileInfo(settingsFile).absolutePath()));
    settings_ = std::make_unique<UserDefaults>(UserDefaults::Options{.path = settingsFile});
    preferences_ = std::make_unique<Preferences>(*settings_);
    modelServer_ = std::make_unique<ModelServerSettings>(*settings_);
    // What's New, right after the settings: it stores the running version before anything is shown.
    whatsNew_ = std::make_unique<WhatsNewModel>(*settings_);
    commandLine_ = std::make_unique<CommandLineModel>(*settings_);

    // The diagnostic log, its redactor knowing no server yet.
    diagnostics_ = std::make_unique<DiagnosticsModel>();

    // The updater: it checks only when a feed is set in the settings.
    UpdateEngineSetup updates;
    updates.currentBuild = UpdaterModel::currentBuild();
    updates.programFolder = localPath(QCoreApplication::applicationDirPath());
    updates.programName = localPath(QCoreApplication::applicationFilePath()).filename().string();
    for (const QString &argument : QCoreApplication::arguments())
        updates.arguments.push_back(QFile::encodeName(argument).toStdString());
    updates.downloadFolder =
        localPath(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)) / "Corvane" /
        "updates";
    updater_ = std::make_unique<UpdaterModel>(*settings_, std::move(updates));
}

void AppModel::makeWindowModels()
{
    // The broker of questions to the user, and what shows them.
    interactions_ = std::make_unique<InteractionCenter>();
    interactionPresenter_ = std::make_unique<InteractionPresenter>(*interactions_);
    connect(requests_.get(), &WindowRequests::changed, this, [this](WindowRequests::Field field) {
        if (field == WindowRequests::Field::mainWindow)
            interactionPresenter_->watch(requests_->mainWindow());
    });
    // The panels that ask where files go, and the request for the settings window.
    panels_ = std::make_unique<OutputPanels>();
    settingsRequest_ = std::make_unique<SettingsRequest>();

    // Usage analytics: no destination, and off until the start sequence reads the setting.
    analytics_ = std::make_unique<AnalyticsEmitter>(nullptr, false);

    // The network, followed once the start sequence has run; the system's sleep is followed once the
    // application has given its bus (PowerController::followSystem).
    network_ = std::make_unique<NetworkMonitor>();

    // The models of keys, styling and the toolbar.
    shortcuts_ = std::make_unique<ShortcutsModel>(*settings_);
    styling_ = std::make_unique<StylingModel>(*settings_);
    toolbar_ = std::make_unique<ToolbarModel>(*settings_);

    // The mounted volumes, kept current by the mount table's changes.
    volumes_ = std::make_unique<VolumesModel>(VolumesModel::systemSources(QDBusConnection::systemBus()));
}

void AppModel::makeStorage()
{
    // The application folder, private, and the places inside it.
    applicationFolder_ = localPath(AppPaths::applicationSupportFolder());
    makePrivateFolder(applicationFolder_);
    preview_ = std::make_unique<PreviewModel>(applicationFolder_);
    promiseDirectory_ = applicationFolder_ / "Promises";

    // The main-thread watchdog, writing stalls to CORVANE_STALL_LOG when it is set; started last at start.
    watchdog_ = makeApplicationWatchdog(stallLogPathFromEnvironment());

    // The database and its three stores, or a temporary database for this run.
    // The temporary folder reads as empty when TMPDIR names no folder: there is then no place for a fallback.
    const QString temporaryFolder = QDir::tempPath();
    auto database = AppDatabase::open(localPath(AppPaths::databaseFile()),
                                      temporaryFolder.isEmpty() ? std::optional<std::filesystem::path>()
                                                                : localPath(temporaryFolder));
    if (!database)
        stopWithoutDatabase();
    database_ = std::make_unique<AppDatabase>(std::move(*database));

    remoteEditsFolder_ = applicationFolder_ / "RemoteEdits";
    if (::mkdir(remoteEditsFolder_.c_str(), S_IRWXU) != 0 && errno != EEXIST)
        SystemLog::write(SystemLog::Level::error, "session",
                         "could not make the folder " + remoteEditsFolder_.string());
}

void AppModel::makeSides()
{
    // The saved servers, and the live connections to them.
    profiles_ = std::make_unique<ProfilesModel>(database_->profiles, database_->state);
    connections_ = std::make_unique<ConnectionModel>(database_->trust, *interactions_, settings_.get());
    // The way of the panes back to the servers, given to the sides' factories.
    paneConnections_ = std::make_unique<PaneConnectionsController>(*profiles_, *connections_);

    // The files of this computer, and the two sides restored from the settings (not listed yet).
    localService_ = std::make_shared<LocalFileService>();
    const std::string home = currentHomeFolder();
    PaneFactories factories;
    factories.watcher = [](const std::string &folder, std::function<void()> changed) {
        return DirectoryWatcher::make(QString::fromStdString(folder), std::move(changed));
    };
    factories.tree = [](const std::string &root) { return std::make_unique<DirectoryTreeModel>(root); };
    paneConnections_->reachServersAgainFrom(factories);
    sides_ = std::make_unique<PaneSides>(
        std::make_unique<PaneTabsModel>("Local", localService_, home, std::string(leftTabsKey), *settings_,
                                        factories),
        std::make_unique<PaneTabsModel>("Local", localService_, home, std::string(rightTabsKey), *settings_,
                                        factories));
    paneRefresh_ = std::make_unique<PaneRefreshController>(*sides_);
    sayThrough(*messages_, *paneRefresh_);
    panePlaces_ = std::make_unique<PanePlacesController>(*sides_, *volumes_);
    sayThrough(*messages_, *panePlaces_);
    services_ = std::make_unique<ServicesProvider>(ServicesModels{*sides_, *messages_, *requests_});
    paneConnections_->followDroppedConnections(*sides_);
    // Automatic folder measuring follows its setting in every tab of both sides.
    connect(&preferences_->browsing(), &BrowsingPreferences::measuresLocalFoldersChanged, this, [this] {
        for (const PaneTabsModel *side : {&sides_->left(), &sides_->right()}) {
            for (std::size_t index = 0; index < side->count(); ++index)
                side->tab(index).sizes().measuringSettingChanged(
                    preferences_->browsing().measuresLocalFolders());
        }
    });
}

void AppModel::makeServerControllers()
{
    terminals_ = std::make_unique<TerminalController>(*connections_);
    sayThrough(*messages_, *terminals_);
    servers_ = std::make_unique<ServersController>(*connections_, *sides_, *settings_, *diagnostics_);
    favorites_ = std::make_unique<FavoritesController>(*settings_, *profiles_, database_->profiles, *sides_,
                                                       *servers_);
    tabLayouts_ = std::make_unique<TabLayoutsController>(*sides_, *profiles_, database_->profiles);
    sayThrough(*messages_, *tabLayouts_);
    // The sides' new current tabs are followed for synchronised browsing like the old ones.
    connect(tabLayouts_.get(), &TabLayoutsController::tabsReplaced, paneRefresh_.get(),
            &PaneRefreshController::watchCurrentTabMoves);
}

void AppModel::makeTransfers()
{
    // The transfer queues over the state store; they read the network's availability from their threads.
    queue_ = std::make_unique<QueueModel>(database_->state, interactions_.get(),
                                          [flag = network_->flag()] { return flag->read(); });

    // What the desktop shows of the transfers, and the transfers between the panes and into them.
    transferActivity_ = std::make_unique<TransferActivity>(*queue_, *preferences_);
    power_ = std::make_unique<PowerController>(
        PowerController::Models{*queue_, *diagnostics_, *transferActivity_, *tabLayouts_, *network_});
    transfers_ = std::make_unique<TransfersController>(TransfersController::Models{
        *sides_, *preferences_, *connections_, *queue_, *diagnostics_, *transferActivity_, *servers_});
    sayThrough(*messages_, *transfers_);
    tools_ = std::make_unique<ToolsController>(*sides_, *requests_, *transfers_);
    sayThrough(*messages_, *tools_);
    archives_ = std::make_unique<ArchivesController>(*sides_, *messages_, *transfers_);
    sync_ = std::make_unique<SyncController>(
        SyncController::Models{*sides_, *requests_, *connections_, *queue_, database_->state});
    sayThrough(*messages_, *sync_);
}

void AppModel::makeEditing()
{
    // Remote editing, sending its saves through the queue.
    remoteEditing_ = std::make_unique<RemoteEditController>(
        *connections_, *queue_, remoteEditsFolder_,
        [this](const std::string &path) { return editOpen_->openLocalFile(path); });
    sayThrough(*messages_, *remoteEditing_);

    // Edit, open and preview of the cursor's file.
    editOpen_ = std::make_unique<EditOpenController>(*sides_, *requests_, *preview_, remoteEditing_->model());
    sayThrough(*messages_, *editOpen_);
    QObject::connect(editOpen_.get(), &EditOpenController::withdrawn, messages_.get(),
                     [messages = messages_.get()](AppMessage kind, const QString &text) {
                         messages->withdraw(kind, text);
                     });
}

RemoteEditModel &AppModel::remoteEdits() const
{
    return remoteEditing_->model();
}

AppModel::~AppModel()
{
    // The watchdog's thread posts to the application object: it ends first.
    watchdog_.reset();
    // Every question is answered "cancelled" now, and every sign-in ends at once while the models that wait
    // on it still live; work still on a worker ends there unobserved.
    interactions_->close();
    connections_->cancelAll();
}

void AppModel::registerCommands()
{
    focusedPaneCommands_ = std::make_unique<FocusedPaneCommands>(*sides_);
    connect(focusedPaneCommands_.get(), &FocusedPaneCommands::refused, messages_.get(),
            [messages = messages_.get()](const QString &text) {
                messages->setMessage(AppMessage::notice, text);
            });
    commands_ = std::make_unique<CommandRegistry>();
    CommandRegistry &registry = *commands_;
    focusedPaneCommands_->registerCommands(registry);
    paneRefresh_->registerCommands(registry);
    transfers_->registerCommands(registry);
    tools_->registerCommands(registry);
    archives_->registerCommands(registry);
    sync_->registerCommands(registry);
    editOpen_->registerCommands(registry, *messages_);
    servers_->registerCommands(registry);
    terminals_->registerCommands(registry, *sides_);
    registerPreferenceCommands(registry, *preferences_);
    registerWindowCommands(registry, *requests_);
    registerPaneCommands(registry, paneCommandModels(*this));
    registerMenuCommands(registry, *this);
    remoteEditing_->registerCommands(registry);
    updater_->registerCommands(registry);
    whatsNew_->registerCommands(registry);
}

void AppModel::installModelHooks()
{
    // Each hook holds the model without owning it, and does nothing once it is gone.
    const QPointer<AppModel> self = this;
    connections_->setOnCredentialSaved([self](const Uuid &id, const CredentialRef &ref) {
        if (!self)
            return;
        for (const ConnectionProfile &profile : self->profiles_->profiles()) {
            if (profile.id() != id)
                continue;
            // A profile that has a reference already had the password saved under it.
            if (profile.credentialRef)
                return;
            ConnectionProfile changed = profile;
            changed.credentialRef = ref;
            self->profiles_->save(std::move(changed), std::nullopt);
            return;
        }
    });
    profiles_->setOnLoaded([self](const std::vector<ConnectionProfile> &profiles) {
        if (!self)
            return;
        std::vector<std::string> hosts;
        std::vector<std::string> usernames;
        for (const ConnectionProfile &profile : profiles) {
            hosts.push_back(profile.endpoint.host);
            usernames.push_back(profile.username);
        }
        self->diagnostics_->setRedactor(Redactor(hosts, usernames));
    });
}

void AppModel::setDidStart(bool started)
{
    if (started == didStart_)
        return;
    didStart_ = started;
    emit changed(Field::didStart);
}

} // namespace corvane
