// The application model's transfers: every transfer between the panes reaching the queue through one
// operation, the transfer activity (sleep inhibition, launcher badge, "Transfer finished"), the sides of
// restored jobs.

#include "Corvane/App/AppMessages.h"
#include "Corvane/App/AppModel.h"
#include "Corvane/App/DiagnosticsModel.h"
#include "Corvane/App/FutureSteps.h"
#include "Corvane/Archives/ArchiveProvider.h"
#include "Corvane/Archives/ArchiveRefusal.h"
#include "Corvane/Connections/ConnectionModel.h"
#include "Corvane/Profiles/ProfilesModel.h"
#include "Corvane/Queue/QueueModel.h"
#include "Corvane/Queue/QueueRoutes.h"
#include "Corvane/Settings/Preferences.h"
#include "Platform/DesktopNotifications.h"
#include "Platform/LauncherBadge.h"
#include "Platform/LauncherEntry.h"
#include "Platform/SleepInhibitor.h"
#include "Platform/TransferBadge.h"
#include "Platform/TransferNotifications.h"
#include "TransferCore/Profiles/ConnectionProfile.h"
#include "TransferCore/TransferJob.h"

#include <QTimer>

namespace corvane {

QFuture<void> AppModel::queueTransfer(std::vector<std::string> sources, PaneModel *source,
                                      PaneModel &destination, std::optional<std::string> folder,
                                      TransferOperation operation, std::optional<ConflictPolicy> policy)
{
    diagnostics_->record("queue", "queueing " + std::to_string(sources.size()) + " source(s)");
    if (const std::optional<QString> refused = archiveRefusal(operation, source, destination)) {
        messages_->setMessage(AppMessage::notice, refused);
        return QtFuture::makeReadyFuture();
    }
    TransferRequest request;
    request.terms = routeTerms(queueSideOf(source, *connections_), queueSideOf(&destination, *connections_),
                               folder.value_or(destination.location()),
                               policy.value_or(preferences_->defaultConflictPolicy()));
    request.sources = std::move(sources);
    request.operation = operation;

    auto done = startedPromise();
    QPointer<PaneModel> target = &destination;
    queue_->enqueueTransfer(std::move(request), [this, target, done](std::optional<Uuid> jobID) {
        const auto afterReload = [this, jobID, done] {
            updateTransferActivity();
            if (jobID && preferences_->notifiesOnJobFinish())
                queue_->waitForJobs({*jobID}, this, [this] {
                    const std::int64_t transferred = queue_->rowsIn(TransferState::completed);
                    const std::int64_t failed = queue_->rowsIn(TransferState::failed);
                    const std::int64_t needDecision = queue_->rowsIn(TransferState::needsAttention);
                    notifications_->postTransferFinished(transferred, failed, needDecision);
                });
            done->finish();
        };
        if (!target) {
            afterReload();
            return;
        }
        whenFinished(target->reload(true), this, afterReload);
    });
    return done->future();
}

std::int64_t AppModel::activeTransferCount() const
{
    return queue_->activeCount();
}

std::optional<double> AppModel::overallTransferProgress() const
{
    return queue_->unfinishedProgress();
}

void AppModel::scheduleTransferActivity()
{
    // Counts change with every finished item: one update per turn of the event loop is enough.
    if (transferActivityDue_)
        return;
    transferActivityDue_ = true;
    QTimer::singleShot(0, this, [this] {
        transferActivityDue_ = false;
        updateTransferActivity();
    });
}

void AppModel::updateTransferActivity()
{
    const std::int64_t active = activeTransferCount();
    if (active > 0 && !holdsSleepInhibition_) {
        sleepInhibitor_->begin(tr("Transferring files"));
        holdsSleepInhibition_ = true;
    } else if (active == 0 && holdsSleepInhibition_) {
        sleepInhibitor_->end();
        holdsSleepInhibition_ = false;
    }
    const std::int64_t stillActive = activeTransferCount();
    const std::int64_t attention = queue_->attentionCount();
    const std::optional<double> progress = overallTransferProgress();
    const bool showsProgress = preferences_->showsDockProgress();
    launcherBadge_->update(stillActive, attention, progress, showsProgress);
    QString text = TransferBadge::decide(stillActive, attention, progress, showsProgress).text();
    if (text != badgeText_) {
        badgeText_ = std::move(text);
        emit changed(Field::badgeText);
    }
}

void AppModel::setDesktopServices(std::unique_ptr<SleepInhibitor> inhibitor,
                                  std::unique_ptr<LauncherBadge> badge,
                                  std::unique_ptr<DesktopNotifications> notifications)
{
    if (holdsSleepInhibition_)
        sleepInhibitor_->end();
    holdsSleepInhibition_ = false;
    sleepInhibitor_ = std::move(inhibitor);
    launcherBadge_ = std::move(badge);
    notifications_ = std::move(notifications);
}

void AppModel::followDesktop(const QDBusConnection &bus)
{
    launcherBadge_ = std::make_unique<LauncherEntry>(bus);
    notifications_ = std::make_unique<TransferNotifications>(bus);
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
