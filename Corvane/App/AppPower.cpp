// The application model's reactions to the system's sleep and wake and to the return of the network, and
// the queue and tab-layout steps that wake shares with the start sequence.

#include "Corvane/App/AppDatabase.h"
#include "Corvane/App/AppModel.h"
#include "Corvane/App/Background.h"
#include "Corvane/App/DiagnosticsModel.h"
#include "Corvane/App/FutureSteps.h"
#include "Corvane/Queue/QueueModel.h"
#include "Platform/LogindInhibitor.h"
#include "Platform/PowerObserver.h"
#include "Platform/SleepInhibitor.h"

namespace corvane {

void AppModel::followSystem(const QDBusConnection &bus, NetworkMonitor::Source network)
{
    networkSource_ = network;
    power_ = std::make_unique<PowerObserver>(bus);
    if (holdsSleepInhibition_)
        sleepInhibitor_->end();
    holdsSleepInhibition_ = false;
    sleepInhibitor_ = std::make_unique<LogindInhibitor>(bus, LogindInhibitor::Mode::block);
}

QFuture<void> AppModel::prepareForSleep()
{
    diagnostics_->record("power", "system is going to sleep; pausing the queue");
    auto done = startedPromise();
    queue_->pauseAllAndWait([done] { done->finish(); });
    return done->future();
}

QFuture<void> AppModel::recheckAfterWake()
{
    diagnostics_->record("power", "system woke; re-checking the queue");
    auto done = startedPromise();
    whenFinished(restoreUnfinishedJobs(), this, [this, done] {
        whenFinished(loadTabSets(), this, [this, done] {
            updateTransferActivity();
            done->finish();
        });
    });
    return done->future();
}

QFuture<void> AppModel::requeueAfterNetworkReturn()
{
    diagnostics_->record("network", "a network is available again; requeueing what was waiting");
    queue_->requeueWaitingForNetwork();
    return QtFuture::makeReadyFuture();
}

QFuture<void> AppModel::restoreUnfinishedJobs()
{
    auto done = startedPromise();
    queue_->restoreJobs([done] { done->finish(); });
    return done->future();
}

QFuture<void> AppModel::loadTabSets()
{
    auto done = startedPromise();
    runInBackground(
        this, [store = database_->profiles](std::stop_token) { return store->loadTabSets(); },
        [this, done](Outcome<std::vector<TabSet>> outcome) {
            setTabSets(outcome.succeeded() ? std::move(outcome.value()) : std::vector<TabSet>{});
            done->finish();
        });
    return done->future();
}

} // namespace corvane
