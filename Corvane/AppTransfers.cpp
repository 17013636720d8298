// The application model's transfers: every transfer between the panes reaching the queue through one
// operation, the transfer activity (sleep inhibition, launcher badge, "Transfer finished"), the sides of
// restored jobs, and the functions remote editing reaches its servers through.

#include "Corvane/AppModel.h"
#include "Corvane/ArchiveProvider.h"
#include "Corvane/ArchiveRefusal.h"
#include "Corvane/Background.h"
#include "Corvane/ConnectionModel.h"
#include "Corvane/DiagnosticsModel.h"
#include "Corvane/FutureSteps.h"
#include "Corvane/Preferences.h"
#include "Corvane/Profiles/ProfilesModel.h"
#include "Corvane/Queue/QueueModel.h"
#include "Corvane/ReconnectingProvider.h"
#include "LocalFS/LocalFileService.h"
#include "Platform/DesktopNotifications.h"
#include "Platform/LauncherBadge.h"
#include "Platform/LauncherEntry.h"
#include "Platform/SleepInhibitor.h"
#include "Platform/TransferBadge.h"
#include "Platform/TransferNotifications.h"
#include "TransferCore/Archives/ArchiveFileService.h"
#include "TransferCore/FileTools/DigestAlgorithm.h"
#include "TransferCore/FileTools/SaturatingSum.h"
#include "TransferCore/PathText.h"
#include "TransferCore/Profiles/ConnectionProfile.h"
#include "TransferCore/Queue/TargetExpectation.h"
#include "TransferCore/Queue/TransferRoute.h"
#include "TransferCore/TransferJob.h"

#include <QTimer>

#include <filesystem>
#include <span>

namespace corvane {

namespace {

// The job endpoint of a route between this computer and this computer: a stand-in that names no server.
const Endpoint thisComputerStandIn{"localhost", 22, TransferProtocol::sftp};

bool isFinished(TransferState state)
{
    return isTerminal(state);
}

// A server's side: each of the transfers a queue's scheduler lets run at once to one server on a connection
// of its own.
std::shared_ptr<FileServiceProvider> serverProvider(const ConnectionProfile &profile,
                                                    ConnectionModel &connections)
{
    return ReconnectingProvider::forTransfers(
        profile, connections, static_cast<std::size_t>(QueueModel::schedulerLimits.transfersPerEndpoint));
}

// The identity that keys the route of a side reading inside the archive at `archivePath`, in place of a
// server's: one route (and queue, holding that archive's service) per archive, apart from this computer's
// route, so that no local copy ever reads an archive location. Named after the path, so that every copy out
// of one archive takes the same route.
Uuid archiveRouteIdentity(const std::string &archivePath)
{
    // The digest makes the identity repeatable: the same path text gives the same bytes in any
    // run, so a pane's copy and a restored job land on one route. Only the path's text counts, so
    // two spellings of one file make two routes.
    DigestState digest(DigestAlgorithm::sha256);
    const std::string named = "archive:" + archivePath;
    digest.update(std::span(reinterpret_cast<const std::uint8_t *>(named.data()), named.size()));
    const std::string hex = digest.finish();
    Uuid::Bytes bytes{};
    // Two hex digits make one byte: index 0 reads characters 0 and 1, index 3 reads 6 and 7, and
    // "ff" becomes 255. The loop stops at the size of the identity, and the rest of the digest is
    // dropped.
    for (std::size_t index = 0; index < bytes.size(); ++index)
        bytes[index] = static_cast<std::uint8_t>(std::stoi(hex.substr(index * 2, 2), nullptr, 16));
    return Uuid(bytes);
}

} // namespace

QueueSide AppModel::queueSideOf(const PaneModel *pane)
{
    // Inside an archive the pane's own service goes along, since it is what can read the location.
    // The endpoint stays empty because no server is involved, and routeTerms then looks to the
    // other side for one. A location that does not split falls through to the profile below.
    if (pane && pane->beforeArchive()) {
        if (const auto archive = ArchiveFileService::splitLocation(pane->location()))
            return QueueSide{std::make_shared<StaticFileServiceProvider>(pane->service()),
                             archiveRouteIdentity(archive->first), std::nullopt};
    }
    // A null pane counts as this computer, which is how callers without a source pane ask for a
    // local side.
    return queueSideOf(pane ? pane->profile() : std::nullopt);
}

// The profile's id keys the route, while its endpoint is what the job records and what a restored
// job is later matched by. Without a profile both stay empty, which marks the side as this
// computer.
QueueSide AppModel::queueSideOf(const std::optional<ConnectionProfile> &profile)
{
    if (profile)
        return QueueSide{serverProvider(*profile, *connections_), profile->id(), profile->endpoint};
    return QueueSide{std::make_shared<StaticFileServiceProvider>(std::make_shared<LocalFileService>()),
                     std::nullopt, std::nullopt};
}

JobTerms AppModel::routeTerms(QueueSide source, QueueSide destination, std::string destinationRoot,
                              ConflictPolicy policy)
{
    JobTerms terms;
    const TransferRoute route(source.location(), destination.location());
    terms.direction = route.direction();
    terms.endpoint = destination.endpoint.value_or(source.endpoint.value_or(thisComputerStandIn));
    terms.isRemote = !route.isLocalOnly();
    terms.sourceIsLocal = route.source().isThisMachine();
    terms.destinationRoot = std::move(destinationRoot);
    terms.conflictPolicy = policy;
    // The sides are moved last, since the route and the endpoint above are still read from them.
    terms.source = std::move(source);
    terms.destination = std::move(destination);
    return terms;
}

// The returned future finishes once the job is queued and the destination pane has been listed
// again. It does not wait for the files to arrive. A null source means the files are on this
// computer.
QFuture<void> AppModel::queueTransfer(std::vector<std::string> sources, PaneModel *source,
                                      PaneModel &destination, std::optional<std::string> folder,
                                      TransferOperation operation, std::optional<ConflictPolicy> policy)
{
    diagnostics_->record("queue", "queueing " + std::to_string(sources.size()) + " source(s)");
    // A refused transfer leaves only a notice: nothing is queued, and the caller gets a future
    // that has already finished.
    if (const std::optional<QString> refused = archiveRefusal(operation, source, destination)) {
        setMessage(Message::notice, refused);
        return QtFuture::makeReadyFuture();
    }
    TransferRequest request;
    // Both sides, the folder and the policy are settled here, before queueing, so a pane that
    // moves on afterwards does not redirect the job.
    request.terms =
        routeTerms(queueSideOf(source), queueSideOf(&destination), folder.value_or(destination.location()),
                   policy.value_or(preferences_->defaultConflictPolicy()));
    request.sources = std::move(sources);
    request.operation = operation;

    auto done = startedPromise();
    // The pane can be closed before the queue answers, so the callback holds a guarded pointer and
    // asks it again.
    QPointer<PaneModel> target = &destination;
    queue_->enqueueTransfer(std::move(request), [this, target, done](std::optional<Uuid> jobID) {
        const auto afterReload = [this, jobID, done] {
            updateTransferActivity();
            if (jobID && preferences_->notifiesOnJobFinish())
                queue_->waitForJobs({*jobID}, this, [this] {
                    std::int64_t transferred = 0;
                    std::int64_t failed = 0;
                    std::int64_t needDecision = 0;
                    // The counts cover every row in the queue, not just the job that was waited
                    // for. If that job completes next to an earlier completed row and a failed
                    // one, the notification gets 2 completed and 1 failed.
                    for (const QueueRow &row : queue_->rows()) {
                        transferred += row.state == TransferState::completed ? 1 : 0;
                        failed += row.state == TransferState::failed ? 1 : 0;
                        needDecision += row.state == TransferState::needsAttention ? 1 : 0;
                    }
                    notifications_->postTransferFinished(transferred, failed, needDecision);
                });
            done->finish();
        };
        // Without a pane there is no listing to refresh, but the activity update and the
        // notification still have to happen.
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

// The fraction covers unfinished rows only. Rows with 50 of 100 and 150 of 300 bytes confirmed
// give 200 / 400, so 0.5. When a row finishes, both its numbers leave the sums.
std::optional<double> AppModel::overallTransferProgress() const
{
    std::int64_t confirmed = 0;
    std::int64_t total = 0;
    bool any = false;
    for (const QueueRow &row : queue_->rows()) {
        if (isFinished(row.state))
            continue;
        // One unfinished row of unknown size withholds the whole fraction, since a total without
        // it would overstate the progress.
        if (!row.totalBytes)
            return std::nullopt;
        any = true;
        // Saturating sums stop at the largest value instead of overflowing, which for signed
        // integers would be undefined.
        confirmed = saturatingAdd(confirmed, row.bytesConfirmed);
        total = saturatingAdd(total, *row.totalBytes);
    }
    // An idle queue has no progress, and a queue of empty files would divide by zero.
    if (!any || total < 1)
        return std::nullopt;
    return static_cast<double>(confirmed) / static_cast<double>(total);
}

void AppModel::scheduleTransferActivity()
{
    // Counts change with every finished item: one update per turn of the event loop is enough.
    if (transferActivityDue_)
        return;
    transferActivityDue_ = true;
    QTimer::singleShot(0, this, [this] {
        // The flag is cleared before the update, so a change that arrives while it runs can
        // schedule another turn.
        transferActivityDue_ = false;
        updateTransferActivity();
    });
}

void AppModel::updateTransferActivity()
{
    const std::int64_t active = activeTransferCount();
    // The flag makes begin and end strictly alternate, however often this runs. With active counts
    // of 0, 3, 2 and 0 in turn, begin is called at 3, nothing happens at 2, and end is called at
    // the last 0.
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
    // The text is stored before the signal, so a receiver that reads it back gets the new one. An
    // unchanged text emits nothing.
    if (text != badgeText_) {
        badgeText_ = std::move(text);
        emit changed(Field::badgeText);
    }
}

void AppModel::setDesktopServices(std::unique_ptr<SleepInhibitor> inhibitor,
                                  std::unique_ptr<LauncherBadge> badge,
                                  std::unique_ptr<DesktopNotifications> notifications)
{
    // A running inhibition is ended on the old object before that is replaced. With the flag
    // cleared, the next updateTransferActivity begins one on the new object if transfers are still
    // active.
    if (holdsSleepInhibition_)
        sleepInhibitor_->end();
    holdsSleepInhibition_ = false;
    sleepInhibitor_ = std::move(inhibitor);
    launcherBadge_ = std::move(badge);
    notifications_ = std::move(notifications);
}

// Only the badge and the notifications are replaced. The sleep inhibitor, and whether it is held,
// stay as they are.
void AppModel::followDesktop(const QDBusConnection &bus)
{
    launcherBadge_ = std::make_unique<LauncherEntry>(bus);
    notifications_ = std::make_unique<TransferNotifications>(bus);
}

// Finds the source and destination, in that order, from what the job recorded. An empty answer
// means the sides could not be told with certainty.
std::optional<std::pair<QueueSide, QueueSide>> AppModel::providersForRestoredJob(const TransferJob &job) const
{
    const QueueSide local{std::make_shared<StaticFileServiceProvider>(std::make_shared<LocalFileService>()),
                          std::nullopt, std::nullopt};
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
        server = QueueSide{serverProvider(*match, *connections_), match->id(), match->endpoint};
    }
    // A copy out of an archive reads it again, on the route of the archive's copies.
    if (const std::optional<std::string> archive = archiveOfSources(job)) {
        // No pane is open on the archive here, so a provider is made from its path. The identity
        // is computed as in queueSideOf, which puts the job back on the route that new copies out
        // of this archive use.
        const QueueSide inside{std::make_shared<ArchiveProvider>(*archive), archiveRouteIdentity(*archive),
                               std::nullopt};
        return std::pair(inside, server.value_or(local));
    }
    // Past the archive case, a job without a server gets no sides.
    if (!server)
        return std::nullopt;
    if (job.direction == TransferDirection::download)
        return std::pair(*server, local);
    if (job.sourceIsLocal)
        return std::pair(local, *server);
    // What remains is a remote job that is neither a download nor from this computer. Its one
    // recorded endpoint cannot name both sides.
    return std::nullopt;
}

// The profile is looked up at each call, so a server deleted during an edit is reported through
// the future as notFound, not thrown at the caller.
ConnectionModel::ServiceFuture AppModel::remoteEditService(const Uuid &profileID)
{
    const std::optional<ConnectionProfile> profile = connections_->profileLookup()(profileID);
    if (!profile)
        return QtFuture::makeExceptionalFuture<std::shared_ptr<FileService>>(std::make_exception_ptr(
            TransferError(TransferErrorCategory::notFound, std::nullopt, "that server is no longer saved")));
    return connections_->liveService(*profile);
}

QString AppModel::remoteEditServerName(const Uuid &profileID) const
{
    const std::optional<ConnectionProfile> profile = connections_->profileLookup()(profileID);
    return profile ? QString::fromStdString(profile->name) : tr("a server");
}

// Answers true only when the queued upload completed. A server that is no longer saved, or a plan
// that yields no job, answers false.
QFuture<bool> AppModel::remoteEditUpload(std::string localPath, std::string remotePath, Uuid profileID,
                                         TargetExpectation expectation)
{
    auto done = startedPromise<bool>();
    const auto answer = [done](bool completed) {
        // The result has to be added before finishing, because a finished promise takes no more
        // results.
        done->addResult(completed);
        done->finish();
    };
    const std::optional<ConnectionProfile> profile = connections_->profileLookup()(profileID);
    if (!profile) {
        answer(false);
        return done->future();
    }
    QueuePlan plan;
    // A null pane makes this computer the source. The replace policy lets the upload overwrite the
    // remote file, and the caller's expectation about that file travels with the plan's entry.
    plan.terms = routeTerms(queueSideOf(nullptr), queueSideOf(profile), PathText::folderOf(remotePath),
                            ConflictPolicy::replace);
    plan.files = {{localPath, remotePath, std::nullopt, std::move(expectation)}};
    // The size is read in the background so that a slow disk does not hold up the calling thread,
    // and the plan is queued only afterwards.
    runInBackground(
        this,
        [localPath](std::stop_token) -> std::optional<std::int64_t> {
            std::error_code unread;
            const std::uintmax_t size = std::filesystem::file_size(localPath, unread);
            // An unreadable size is passed on as unknown and does not stop the upload.
            return unread ? std::nullopt : std::optional<std::int64_t>(static_cast<std::int64_t>(size));
        },
        [this, plan = std::move(plan), answer](Outcome<std::optional<std::int64_t>> size) mutable {
            if (size.succeeded())
                plan.files.front().bytes = size.value();
            queue_->enqueuePlan(std::move(plan), [this, answer](std::vector<Uuid> jobIDs) {
                if (jobIDs.empty()) {
                    answer(false);
                    return;
                }
                // A job the user pauses is still sent once resumed: the answer waits for that, rather than
                // saying "not sent" of a file that would then arrive unnoticed.
                queue_->waitForJobStates(
                    jobIDs, this,
                    [answer](const QueueModel::SettledStates &states) {
                        answer(QueueModel::allCompleted(states));
                    },
                    QueueModel::PausedJobs::waitedFor);
            });
        });
    return done->future();
}

} // namespace corvane
