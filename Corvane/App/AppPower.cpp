// The application model's reactions to the system's sleep and wake and to the return of the network, and
// the queue step that wake shares with the start sequence, with the sides of restored jobs.

#include "Corvane/App/AppDatabase.h"
#include "Corvane/App/AppModel.h"
#include "Corvane/App/DiagnosticsModel.h"
#include "Corvane/App/TabLayoutsController.h"
#include "Corvane/App/TransferActivity.h"
#include "Corvane/Archives/ArchiveProvider.h"
#include "Corvane/Connections/ConnectionModel.h"
#include "Corvane/Profiles/ProfilesModel.h"
#include "Corvane/Queue/QueueModel.h"
#include "Corvane/Queue/QueueRoutes.h"
#include "Corvane/Threads/Background.h"
#include "Corvane/Threads/FutureSteps.h"
#include "Platform/LogindInhibitor.h"
#include "Platform/PowerObserver.h"
#include "Platform/SleepInhibitor.h"
#include "TransferCore/Profiles/ConnectionProfile.h"
#include "TransferCore/TransferJob.h"

namespace corvane {

void AppModel::followSystem(const QDBusConnection &bus, NetworkMonitor::Source network)
{
    networkSource_ = network;
    power_ = std::make_unique<PowerObserver>(bus);
    transferActivity_->setSleepInhibitor(
        std::make_unique<LogindInhibitor>(bus, LogindInhibitor::Mode::block));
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
        whenFinished(tabLayouts_->loadTabSets(), this, [this, done] {
            transferActivity_->update();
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

std::optional<std::pair<QueueSide, QueueSide>> AppModel::providersForRestoredJob(const TransferJob &job) const
{
    const QueueSide local = queueSideOf(std::nullopt, *connections_);
    std::optional<QueueSide> server;
    if (job.isRemote) {
        const ConnectionProfile *match = nullptr;
        for (const ConnectionProfile &profile : profiles_->profiles()) {
            if (profile.endpoint != job.endpoint)
                continue;
            if (match)
                return std::nullopt; // two saved servers share the endpoint: the job waits, unguessed
            match = &profile;
        }
        if (!match)
            return std::nullopt;
        server = queueSideOf(*match, *connections_);
    }
    // A copy out of an archive reads it again, on the route of the archive's copies.
    if (const std::optional<std::string> archive = archiveOfSources(job)) {
        return std::pair(archiveSide(*archive), server.value_or(local));
    }
    if (!server)
        return std::nullopt;
    if (job.direction == TransferDirection::download)
        return std::pair(*server, local);
    if (job.sourceIsLocal)
        return std::pair(local, *server);
    return std::nullopt;
}

} // namespace corvane
