#include "Corvane/Queue/QueueRestore.h"

#include "Corvane/Queue/QueueJobs.h"
#include "Corvane/Queue/QueueModel.h"
#include "Corvane/Queue/TransferQueues.h"
#include "Corvane/Threads/Background.h"

#include "Corvane/Connections/ArchiveProvider.h"
#include "LocalFS/LocalFileService.h"
#include "TransferCore/FailureWords.h"
#include "TransferCore/Queue/QueueRecovery.h"

#include <algorithm>
#include <unordered_set>

namespace corvane {

namespace {

// What the restore found in the store.
struct StoredWork {
    struct Job {
        TransferJob job;
        std::vector<TransferItem> items; // those still to do (all of a finished job), in stored order
        std::optional<TransferError> unreadable;
    };
    std::vector<Job> jobs;     // unfinished
    std::vector<Job> finished; // the history the store keeps, shown as it ended
    std::int64_t unresolvedIntents = 0;
    bool empty = true; // no unfinished job and no reconciled intent: nothing to tell
};

// An item that needs nothing more.
bool isDone(TransferState state)
{
    return state == TransferState::completed || state == TransferState::cancelled;
}

// The states only a running item is in.
bool wasRunning(TransferState state)
{
    return state == TransferState::preparing || state == TransferState::transferring ||
           state == TransferState::verifying || state == TransferState::finalizing;
}

StoredWork readStoredWork(const std::shared_ptr<StateStore> &store, const std::unordered_set<Uuid> &held,
                          std::stop_token stop)
{
    const RecoveryReport report = QueueRecovery(store, std::make_shared<LocalFileService>()).recover(stop);
    StoredWork work;
    work.empty = report.jobs.empty() && report.reconciled.empty();
    work.unresolvedIntents = static_cast<std::int64_t>(report.unresolvedIntents().size());
    const auto read = [&](const TransferJob &job, std::vector<StoredWork::Job> &into) {
        if (held.contains(job.id))
            return;
        StoredWork::Job found{job, {}, std::nullopt};
        try {
            const bool unfinished = !isTerminal(job.state);
            for (TransferItem &item : store->loadItems(job.id)) {
                if (unfinished && isDone(item.state))
                    continue;
                // The end of the process cut its run off: it waits for Resume, and its row says so.
                if (unfinished && wasRunning(item.state))
                    item.state = TransferState::paused;
                // A finished job runs nothing again: an item it never ran (a job cancelled before it) ends
                // as the job did.
                if (!unfinished && !isTerminal(item.state))
                    item.state = job.state;
                found.items.push_back(std::move(item));
            }
        } catch (const TransferError &error) {
            found.unreadable = error;
        }
        into.push_back(std::move(found));
    };
    for (const TransferJob &job : report.jobs)
        read(job, work.jobs);
    for (const TransferJob &job : store->loadFinishedJobs())
        read(job, work.finished);
    return work;
}

// What the notice says of a saved queue that could not be read; the technical text is in the log.
QString unreadableQueueWords()
{
    return QueueRestore::tr(
        "the saved queue could not be decoded, so what it holds is not shown. The log has "
        "the details.");
}

} // namespace

struct QueueRestore::Restoring {
    StoredWork work;
    std::size_t next = 0;
    RestoreNotice notice; // its texts name the first job that could not be read or stored again
    std::function<void()> done;
};

QueueRestore::QueueRestore(QueueModel &model, TransferQueues &queues, QueueJobs &jobs,
                           std::shared_ptr<StateStore> store)
    : model_(model), queues_(queues), jobs_(jobs), store_(std::move(store))
{
    connect(&model_, &QueueModel::jobStatesChanged, this, &QueueRestore::followNotice);
}

QueueRestore::~QueueRestore() = default;

void QueueRestore::restoreJobs(std::function<void()> done)
{
    std::unordered_set<Uuid> held = queues_.heldJobs();
    runInBackground(
        this, [store = store_, held](std::stop_token stop) { return readStoredWork(store, held, stop); },
        [this, done = std::move(done)](Outcome<StoredWork> outcome) {
            if (!outcome.succeeded()) {
                logFailure("reading the saved queue", outcome.error());
                model_.setNotice(tr("The queue could not be read: %1").arg(unreadableQueueWords()));
                if (done)
                    done();
                return;
            }
            if (outcome.value().empty && outcome.value().finished.empty()) {
                if (done)
                    done();
                return;
            }
            auto restoring = std::make_shared<Restoring>();
            restoring->work = std::move(outcome.value());
            restoring->done = done;
            restoreNext(std::move(restoring));
        });
}

void QueueRestore::restoreNext(std::shared_ptr<Restoring> restoring)
{
    StoredWork &work = restoring->work;
    while (restoring->next < work.jobs.size() + work.finished.size()) {
        const std::size_t index = restoring->next++;
        const bool unfinished = index < work.jobs.size();
        StoredWork::Job &found = unfinished ? work.jobs[index] : work.finished[index - work.jobs.size()];
        if (queues_.holds(found.job.id))
            continue;
        if (found.unreadable) {
            // Not enqueued, so the store offers it again next time.
            if (unfinished && !restoring->notice.unreadable) {
                logFailure("reading a saved job's files", *found.unreadable);
                restoring->notice.unreadable = unreadableQueueWords();
            }
            continue;
        }
        TransferQueue *queue = &queues_.thisMachineQueue();
        if (!found.job.serverSide().isThisMachine() || archiveOfSources(found.job)) {
            const std::optional<std::pair<QueueSide, QueueSide>> sides =
                providersForRestoredJob_ ? providersForRestoredJob_(found.job) : std::nullopt;
            if (!sides) {
                restoring->notice.leftAlone += unfinished ? 1 : 0;
                continue;
            }
            queue = &queues_.routeQueue(sides->first, sides->second);
        }
        std::vector<TransferState> itemStates;
        for (const TransferItem &item : found.items)
            itemStates.push_back(item.state);
        const RestoreNotice::Waits waits = RestoreNotice::waitsFor(itemStates);
        const Uuid jobID = found.job.id;
        // A job with nothing left to do shows no row, so the notice does not count it.
        const bool shown = !itemStates.empty();
        JobHandle *handle = jobs_.enqueueJob(std::move(found.job), std::move(found.items), *queue);
        connect(handle, &JobHandle::ended, this, [this, handle, restoring, unfinished, jobID, waits, shown] {
            const Outcome<void> stored = handle->outcome();
            if (unfinished && stored.succeeded() && shown)
                restoring->notice.add(jobID, waits);
            else if (unfinished && !restoring->notice.notRecorded)
                restoring->notice.notRecorded =
                    QString::fromStdString(shownFailure("the saved queue", stored.error()));
            restoreNext(restoring);
        });
        return;
    }
    // Each job's rows came with its enqueue's events, before its end.
    if (!restoring->work.empty) {
        restoring->notice.unresolvedChanges = restoring->work.unresolvedIntents;
        shownNotice_ = restoring->notice.text(model_.jobStates());
        if (shownNotice_) {
            notice_ = std::move(restoring->notice);
            model_.setNotice(shownNotice_);
        }
    }
    if (restoring->done)
        restoring->done();
}

void QueueRestore::followNotice()
{
    // Another notice, or none since the person closed it, took its place: it is not brought back.
    if (!notice_ || model_.notice() != shownNotice_) {
        notice_.reset();
        return;
    }
    shownNotice_ = notice_->text(model_.jobStates());
    model_.setNotice(shownNotice_);
    if (!shownNotice_ && notice_->settled(model_.jobStates()))
        notice_.reset();
}

void QueueRestore::pruneHistory(std::int64_t days, Date now, std::function<void()> done)
{
    if (days < 0) {
        if (done)
            done();
        return;
    }
    // A count beyond any date the store holds keeps everything, without overflowing.
    constexpr std::int64_t longestDays = 1'000'000;
    const Date before = now - std::chrono::seconds(std::min(days, longestDays) * 86'400);
    runInBackground(
        this, [store = store_, before](std::stop_token) { store->purgeFinished(before); },
        [done = std::move(done)](const Outcome<void> &) {
            if (done)
                done(); // a failure leaves the finished jobs where they are
        });
}

} // namespace corvane
