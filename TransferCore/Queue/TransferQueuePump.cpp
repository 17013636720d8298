// The admission pass over one job: its items in enqueue order from the job's cursor, each one that may run
// now asked of the scheduler, each admitted one started on a thread of its own.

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

} // namespace

void TransferQueue::pump(const Uuid &jobID)
{
    Guard guard(*this);
    pumpLocked(guard, jobID);
}

void TransferQueue::pumpLocked(Guard &guard, const Uuid &jobID)
{
    if (!jobs_.contains(jobID) || pausedJobs_.contains(jobID))
        return;
    setJobStateLocked(guard, jobID, TransferState::transferring);

    // Past the settled beginning of the job. The list is looked up afresh after every release of the lock:
    // an enqueue may have grown it meanwhile.
    const auto listOf = [&]() -> const std::vector<Uuid> * {
        const auto found = jobItems_.find(jobID);
        return found == jobItems_.end() ? nullptr : &found->second;
    };
    const auto stateAt = [&](const std::vector<Uuid> &list, std::size_t position) {
        const auto found = entries_.find(list[position]);
        return found == entries_.end() ? std::optional<TransferState>() : found->second.state;
    };
    std::size_t position = 0;
    if (const auto cursor = pumpCursor_.find(jobID); cursor != pumpCursor_.end())
        position = cursor->second;
    if (const auto *list = listOf()) {
        while (position < list->size() &&
               !isRunnable(stateAt(*list, position).value_or(TransferState::completed)))
            ++position;
    }
    pumpCursor_[jobID] = position;

    for (; listOf() && position < listOf()->size(); ++position) {
        if (pausedJobs_.contains(jobID))
            return;
        const Uuid itemID = (*listOf())[position];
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
        const std::optional<std::string> detailBefore = found->second.detail;
        const Endpoint endpoint = jobs_.at(jobID).endpoint;
        const std::string target = found->second.item.targetPath;

        guard.unlock();
        const Admission admission = scheduler_->admit(itemID, endpoint, Lane::transfer, target);
        guard.lock();

        if (admission.isAdmitted()) {
            // Other work ran while the scheduler answered: look again before starting anything.
            if (pausedJobs_.contains(jobID)) {
                guard.unlock();
                scheduler_->release(itemID);
                guard.lock();
                return;
            }
            const auto now = entries_.find(itemID);
            if (running_.contains(itemID) || now == entries_.end() || !isRunnable(now->second.state) ||
                !startItemLocked(itemID, jobID)) {
                guard.unlock();
                scheduler_->release(itemID);
                guard.lock();
            }
            continue;
        }
        const RefusalText refusal = refusalText(admission.refusal->kind);
        if (detailBefore != refusal.detail)
            updateEntry(itemID, [&](QueueEntry &entry) { entry.detail = refusal.detail; });
        if (refusal.endsPass)
            break;
    }
    itemTaskFinishedLocked(guard, jobID);
}

bool TransferQueue::startItemLocked(const Uuid &itemID, const Uuid &jobID)
{
    const TransferJob &job = jobs_.at(jobID);
    ConflictPolicy policy = job.conflictPolicy;
    if (const auto chosen = itemPolicyOverride_.find(itemID); chosen != itemPolicyOverride_.end())
        policy = chosen->second;
    else if (const auto forJob = jobPolicyOverride_.find(jobID); forJob != jobPolicyOverride_.end())
        policy = forJob->second;

    std::stop_source stop;
    const TransferItem item = entries_.at(itemID).item;
    try {
        tasks_.start("app.corvane.queue.item", stop,
                     [weak = weak_from_this(), item, policy, operation = job.operation,
                      direction = job.direction, itemID, jobID](std::stop_token token) {
                         const std::shared_ptr<TransferQueue> queue = weak.lock();
                         if (!queue)
                             return;
                         const TransferOutcome outcome =
                             queue->executor_.execute(item, policy, operation, direction, token);
                         queue->runItem(itemID, outcome, jobID);
                     });
    } catch (const std::system_error &) {
        return false;
    }
    // The thread reaches the queue only through runItem, which waits for this lock.
    running_.emplace(itemID, Running{stop, jobID});
    updateEntry(itemID, [](QueueEntry &entry) {
        entry.state = TransferState::transferring;
        entry.detail.reset();
    });
    return true;
}

} // namespace corvane
