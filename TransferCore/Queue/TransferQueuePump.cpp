// The admission pass over one job: its items in enqueue order from the job's cursor, each one that may run
// now asked of the scheduler, each admitted one started on a thread of its own. Runs on the owner.

#include "TransferCore/Queue/TransferQueue.h"

namespace corvane {
namespace {

bool isRunnable(TransferState state)
{
    return state == TransferState::queued || state == TransferState::retryScheduled;
}

struct RefusalText {
    const char *detail;
    bool endsPass; // a limit: the job's later items are not asked for in this pass
};

RefusalText refusalText(AdmissionRefusal::Kind kind)
{
    switch (kind) {
    case AdmissionRefusal::Kind::targetBusy:
        return {"another transfer is writing to this destination", false};
    case AdmissionRefusal::Kind::globalLimitReached:
        return {"waiting for a free transfer slot", true};
    case AdmissionRefusal::Kind::endpointLimitReached:
        return {"waiting for a free connection to this server", true};
    case AdmissionRefusal::Kind::alreadyRunning:
        break;
    }
    return {"already running", false};
}

// Where the scheduler counts the job's runs: its server, or this machine when it talks to none (whatever
// endpoint such a job carries: one stored as "localhost" is not the server of that name).
Location admittedUnder(const TransferJob &job)
{
    return job.isRemote ? Location::onServer(job.endpoint) : Location::thisMachine();
}

} // namespace

void TransferQueue::pump(const Uuid &jobID)
{
    post([this, jobID] { pumpNow(jobID); });
}

void TransferQueue::pumpNow(const Uuid &jobID)
{
    if (closing_ || !jobs_.contains(jobID) || pausedJobs_.contains(jobID))
        return;
    setJobState(jobID, TransferState::transferring);

    // Past the settled beginning of the job.
    const auto list = jobItems_.find(jobID);
    if (list == jobItems_.end()) {
        itemTaskFinished(jobID);
        return;
    }
    const std::vector<Uuid> &items = list->second;
    const auto stateAt = [&](std::size_t position) {
        const auto found = entries_.find(items[position]);
        return found == entries_.end() ? TransferState::completed : found->second.state;
    };
    std::size_t position = 0;
    if (const auto cursor = pumpCursor_.find(jobID); cursor != pumpCursor_.end())
        position = cursor->second;
    while (position < items.size() && !isRunnable(stateAt(position)))
        ++position;
    pumpCursor_[jobID] = position;

    for (; position < items.size(); ++position) {
        const Uuid itemID = items[position];
        const auto found = entries_.find(itemID);
        if (found == entries_.end() || !isRunnable(found->second.state))
            continue;
        if (running_.contains(itemID) || parkedForAnswer_.contains(itemID))
            continue;
        if (found->second.state == TransferState::retryScheduled) {
            const auto notBefore = retryNotBefore_.find(itemID);
            if (notBefore != retryNotBefore_.end() && notBefore->second > clock_->now())
                continue;
        }
        const Admission admission = scheduler_->admit(itemID, admittedUnder(jobs_.at(jobID)), Lane::transfer,
                                                      found->second.item.targetPath);
        if (admission.isAdmitted()) {
            if (!startItem(itemID, jobID))
                scheduler_->release(itemID);
            continue;
        }
        const RefusalText refusal = refusalText(admission.refusal->kind);
        if (found->second.detail != refusal.detail)
            updateEntry(itemID, [&](QueueEntry &entry) { entry.detail = refusal.detail; });
        if (refusal.endsPass)
            break;
    }
    itemTaskFinished(jobID);
}

bool TransferQueue::startItem(const Uuid &itemID, const Uuid &jobID)
{
    const TransferJob &job = jobs_.at(jobID);
    ConflictPolicy policy = job.conflictPolicy;
    if (const auto chosen = itemPolicyOverride_.find(itemID); chosen != itemPolicyOverride_.end())
        policy = chosen->second;
    else if (const auto forJob = jobPolicyOverride_.find(jobID); forJob != jobPolicyOverride_.end())
        policy = forJob->second;

    std::stop_source stop;
    try {
        tasks_.start(
            "app.corvane.queue.item", stop,
            [this, item = entries_.at(itemID).item, policy, operation = job.operation,
             direction = job.direction, itemID, jobID](std::stop_token token) {
                const TransferOutcome outcome = executor_.execute(item, policy, operation, direction, token);
                // Asked now, on this thread; without a probe the network counts as there.
                NetworkAvailability network = NetworkAvailability::available;
                if (outcome.kind == TransferOutcome::Kind::failed && isNetworkAvailable_ &&
                    !isNetworkAvailable_())
                    network = NetworkAvailability::unavailable;
                post([this, itemID, outcome, jobID, network] { runItem(itemID, outcome, jobID, network); });
            });
    } catch (const std::system_error &error) {
        noteIgnoredFailure(std::string("no thread could be started for an item: ") + error.what());
        return false;
    }
    running_.emplace(itemID, Running{stop, jobID});
    updateEntry(itemID, [](QueueEntry &entry) {
        entry.state = TransferState::transferring;
        entry.detail.reset();
    });
    return true;
}

void TransferQueue::dataWritten(const Uuid &itemID)
{
    const auto running = running_.find(itemID);
    if (running == running_.end() || closing_)
        return; // the run has ended, or was stopped
    // While the destination makes the file durable and moves it into place, the next file's bytes move.
    if (scheduler_->moveToFinishing(itemID))
        pumpAfterRun(running->second.jobID);
}

void TransferQueue::showProgress(const transferevent::Progress &progress)
{
    const auto running = running_.find(progress.operationID);
    if (running == running_.end())
        return; // the run has ended, or was stopped
    // Kept without an event of its own, so that the entry's next change (a pause, say) and a reader of the
    // entries show what is done.
    if (const auto found = entries_.find(progress.operationID); found != entries_.end())
        found->second.bytesConfirmed = progress.bytesConfirmed;
    events_.yield(queueevent::Progress{progress.operationID, running->second.jobID, progress.bytesConfirmed,
                                       progress.totalBytes});
}

} // namespace corvane
