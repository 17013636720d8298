// The start sequence of the application model: what runs once, when the main window first shows.

#include "Corvane/App/AppModel.h"
#include "Corvane/App/PowerController.h"
#include "Corvane/Commands/CommandRegistry.h"
#include "Corvane/Keyboard/ShortcutsModel.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Panes/PaneRefreshController.h"
#include "Corvane/Panes/TabLayoutsController.h"
#include "Corvane/Preview/PreviewModel.h"
#include "Corvane/RemoteEdit/RemoteEditModel.h"
#include "Corvane/Shared/AutomationModels.h"
#include "Corvane/Shared/WindowRequests.h"
#include "TransferCore/Diagnostics/Analytics.h"
#include "TransferCore/Diagnostics/MainThreadWatchdog.h"

#include "Corvane/Assistant/ModelServerLookup.h"
#include "Corvane/Assistant/ModelServerSettings.h"
#include "Corvane/Connections/ConnectionModel.h"
#include "Corvane/Keyboard/KeyMonitor.h"
#include "Corvane/Pane/FolderRefresh.h"
#include "Corvane/Pane/PaneDisplay.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Pane/PaneTabsModel.h"
#include "Corvane/Pane/PanesInTurn.h"
#include "Corvane/Preferences/Preferences.h"
#include "Corvane/Profiles/ProfilesModel.h"
#include "Corvane/Queue/QueueModel.h"
#include "Corvane/Queue/QueueRoutes.h"
#include "Corvane/Queue/TransferActivity.h"
#include "Corvane/Queue/TransfersController.h"
#include "Corvane/Threads/Background.h"
#include "Corvane/Threads/FutureSteps.h"
#include "Corvane/Updates/UpdaterModel.h"
#include "TransferCore/StoredDate.h"
#include "TransferCore/TransferJob.h"

#include <QCoreApplication>

#include <functional>

namespace corvane {

namespace {

QFuture<void> finished()
{
    return QtFuture::makeReadyFuture();
}

// Runs the steps from `next` on, one after another, and finishes `done` after the last one. A step that has
// not finished when it returns resumes the sequence when it does; the others are followed at once. Stops
// when the model goes.
void runSteps(QPointer<AppModel> model, std::shared_ptr<std::vector<AppModel::StartStep>> steps,
              std::size_t next, std::shared_ptr<QPromise<void>> done);

} // namespace

std::vector<AppModel::StartStep> AppModel::startSteps()
{
    std::vector<StartStep> steps;
    for (std::vector<StartStep> part : {wiringSteps(), paneSteps(), restoringSteps(), followingSteps()})
        steps.insert(steps.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
    return steps;
}

// The models wired to each other and to the application: the automation actions, the settings of the keys and
// the look, the key monitor, the refresh after transfers.
std::vector<AppModel::StartStep> AppModel::wiringSteps()
{
    return {
        {"give the automation actions the models",
         [this] {
             automation_.emplace(
                 AutomationModels{this, *profiles_, *connections_, *sides_, *servers_, *transfers_});
             return finished();
         }},
        {"give the shortcuts the settings",
         [this] {
             shortcuts_->setPreferences(preferences_.get());
             return finished();
         }},
        {"apply the appearance",
         [this] {
             preferences_->applyAppearance();
             return finished();
         }},
        {"install the key-down monitor",
         [this] {
             installKeyMonitor();
             return finished();
         }},
        {"refresh the folders of finished transfers",
         [this] {
             updater_->setActiveTransfers([self = QPointer<AppModel>(this)] {
                 return self ? static_cast<int>(self->transferActivity().activeCount()) : 0;
             });
             queue_->jobs().setOnItemFinished(
                 [self = QPointer<AppModel>(this)](const Uuid &jobID, const std::string &source,
                                                   const std::string &target, TransferOperation operation) {
                     if (self)
                         self->paneRefresh().noteChangedFolders(FolderRefresh::foldersTouched(
                             self->queue_->transferQueues().sidesOfJob(jobID), source, target, operation));
                 });
             connect(&transfers(), &TransfersController::destinationChanged, &paneRefresh(),
                     &PaneRefreshController::noteChangedFolders);
             return finished();
         }},
    };
}

// The tabs of both sides listed, and shown as the settings say.
std::vector<AppModel::StartStep> AppModel::paneSteps()
{
    return {
        {"list every tab of both sides, left first, one at a time",
         [this] {
             std::vector<QPointer<PaneModel>> tabs;
             for (PaneTabsModel *side : {&sides_->left(), &sides_->right()})
                 for (std::size_t index = 0; index < side->count(); ++index)
                     tabs.emplace_back(&side->tab(index));
             auto done = startedPromise();
             inTurn(
                 this, std::move(tabs),
                 [](PaneModel &tab) { return std::optional(tab.navigation().reload(false)); },
                 [done] { done->finish(); });
             return done->future();
         }},
        {"turn usage analytics on or off as the settings say",
         [this] {
             analytics_->setEnabled(preferences_->analyticsOptIn());
             return finished();
         }},
        {"show hidden files as the settings say, in every tab and in new ones",
         [this] {
             for (PaneTabsModel *side : {&sides_->left(), &sides_->right()}) {
                 for (std::size_t index = 0; index < side->count(); ++index)
                     side->tab(index).display().setShowsHiddenFiles(
                         preferences_->browsing().showsHiddenFiles());
                 side->setShowsHiddenInNewTabs([preferences = QPointer<Preferences>(preferences_.get())] {
                     return preferences && preferences->browsing().showsHiddenFiles();
                 });
             }
             return finished();
         }},
    };
}

// What the stores and the private folders kept from the last run: the saved servers, remote edits, the
// caches, the queue, the tab layouts.
std::vector<AppModel::StartStep> AppModel::restoringSteps()
{
    return {
        {"reload the saved servers, which tells the log's redactor their names",
         [this] { return profiles_->reload(); }},
        {"restore the remote edits whose changes were never sent",
         [this] { return remoteEdits().restoreSessions(profiles_->profiles()); }},
        {"prune the preview cache", [this] { return preview_->pruneCache(currentDate()); }},
        {"delete the file promises of the last run",
         [this] {
             runInBackground(
                 this,
                 [folder = promiseDirectory_](std::stop_token) {
                     std::error_code ignored;
                     std::filesystem::remove_all(folder, ignored);
                 },
                 [](Outcome<void>) {});
             return finished();
         }},
        {"drop the finished transfers older than the history keeps",
         [this] {
             auto done = startedPromise();
             queue_->restore().pruneHistory(preferences_->completedHistoryDays(), currentDate(),
                                            [done] { done->finish(); });
             return done->future();
         }},
        {"give the queue the sides of restored jobs",
         [this] {
             queue_->restore().setProvidersForRestoredJob(
                 [profiles = QPointer<ProfilesModel>(profiles_.get()),
                  connections = QPointer<ConnectionModel>(connections_.get())](
                     const TransferJob &job) -> std::optional<std::pair<QueueSide, QueueSide>> {
                     if (!profiles || !connections)
                         return std::nullopt;
                     return providersForRestoredJob(job, profiles->profiles(), *connections);
                 });
             return finished();
         }},
        {"restore the unfinished transfers, waiting for the user",
         [this] { return power_->restoreUnfinishedJobs(); }},
        {"load the saved tab layouts", [this] { return tabLayouts_->loadTabSets(); }},
    };
}

// What the application follows from now on: the transfer activity, sleep, the current tabs, the watchdog, the
// network, the assistant's model server.
std::vector<AppModel::StartStep> AppModel::followingSteps()
{
    return {
        {"bring the transfer activity up to date",
         [this] {
             transferActivity_->update();
             return finished();
         }},
        {"follow the system's sleep",
         [this] {
             power_->followSleep();
             return finished();
         }},
        {"follow the moves of the current tabs for synchronised browsing",
         [this] {
             paneRefresh_->watchCurrentTabMoves();
             return finished();
         }},
        {"start the watchdog",
         [this] {
             watchdog_->start();
             return finished();
         }},
        {"follow the network",
         [this] {
             power_->followNetwork();
             return finished();
         }},
        {"look for the assistant's model server on this computer",
         [this] {
             modelServerLookup_ = std::make_unique<ModelServerLookup>(*modelServer_);
             return finished();
         }},
    };
}

void AppModel::installKeyMonitor()
{
    if (keyMonitor_)
        return;
    keyMonitor_ = std::make_unique<KeyMonitor>(*commands_, *shortcuts_, *requests_);
    QCoreApplication::instance()->installEventFilter(keyMonitor_.get());
}

QFuture<void> AppModel::start()
{
    if (didStart_)
        return finished();
    setDidStart(true);
    auto done = startedPromise();
    QFuture<void> future = done->future();
    runSteps(this, std::make_shared<std::vector<StartStep>>(startSteps()), 0, std::move(done));
    return future;
}

namespace {

void runSteps(QPointer<AppModel> model, std::shared_ptr<std::vector<AppModel::StartStep>> steps,
              std::size_t next, std::shared_ptr<QPromise<void>> done)
{
    while (model && next < steps->size()) {
        QFuture<void> step = (*steps)[next++].run();
        if (!step.isFinished()) {
            whenFinished(step, model.data(),
                         [model, steps, next, done] { runSteps(model, steps, next, done); });
            return;
        }
    }
    done->finish();
}

} // namespace

} // namespace corvane
