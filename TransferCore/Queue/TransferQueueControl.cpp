// Job control: pause, resume, requeue, cancel and retry a job; follow the network. Each command posts its
// step to the owner.

#include "TransferCore/Queue/TransferQueue.h"

namespace corvane {
namespace {

// The working states a run that was cut off (by a pause, a lost network or the end of the process) may have
// left an entry in; they go back to queued when the job continues.
bool isCutOff(TransferState state)
{
    switch (state) {
    case TransferState::paused:
    case TransferState::preparing:
    case TransferState::transferring:
    case TransferState::verifying:
    case TransferState::finalizing:
    case TransferState::waitingForNetwork:
        return true;
    default:
        return false;
    }
}

// Whether the job ended (completed, failed or cancelled): a pause or a cancel leaves its state, the history
// the store keeps, as it is.
bool hasEnded(const std::unordered_map<Uuid, TransferJob> &jobs, const Uuid &jobID)
{
    const auto found = jobs.find(jobID);
    return found != jobs.end() && isTerminal(found->second.state);
}

// The stored item with the entry's id, else the entry's own.
TransferItem itemOf(const QueueEntry &entry, const std::unordered_map<Uuid, TransferItem> &stored)
{
    const auto found = stored.find(entry.item.id);
    return found == stored.end() ? entry.item : found->second;
}

} // namespace

void TransferQueue::pauseJob(const Uuid &jobID)
{
    post([this, jobID] { pauseJobNow(jobID); });
}

void TransferQueue::pauseAll()
{
    post([this] {
        for (const Uuid &jobID : jobOrder_) {
            switch (jobs_.at(jobID).state) {
            case TransferState::completed:
            case TransferState::failed:
            case TransferState::cancelled:
            case TransferState::needsAttention:
            case TransferState::paused:
                break;
            default:
                pauseJobNow(jobID);
            }
        }
    });
}

void TransferQueue::pauseJobNow(const Uuid &jobID)
{
    if (hasEnded(jobs_, jobID))
        return;
    pausedJobs_.insert(jobID);
    takeBackOffers(jobID);
    for (auto &[itemID, running] : running_) {
        if (running.jobID != jobID)
            continue;
        // From now until the run ends, the run's record of being stopped reads paused (PauseGuardedStore),
        // so that the store never shows this paused item as cancelled.
        store_->hold(itemID);
        running.stop.request_stop();
        updateEntry(itemID, [](QueueEntry &entry) { entry.state = TransferState::paused; });
    }
    setJobState(jobID, TransferState::paused);
}

void TransferQueue::resumeJob(const Uuid &jobID)
{
    post([this, jobID] { resumeJobNow(jobID); });
}

void TransferQueue::resumeJobNow(const Uuid &jobID)
{
    if (!jobs_.contains(jobID))
        return;
    pausedJobs_.erase(jobID);
    heldForSpace_.erase(jobID);
    requeueJobItemsNow(jobID);
    pumpNow(jobID);
}

void TransferQueue::requeueJobItems(const Uuid &jobID)
{
    post([this, jobID] { requeueJobItemsNow(jobID); });
}

void TransferQueue::requeueJobItemsNow(const Uuid &jobID)
{
    std::vector<Uuid> cutOff;
    for (const QueueOrder::Index index : entries_.order().jobItems(jobID)) {
        const Uuid &itemID = entries_.order().idAt(index);
        if (!running_.contains(itemID) && isCutOff(entries_.stateAt(index)))
            cutOff.push_back(itemID);
    }
    if (cutOff.empty())
        return; // a job just enqueued: nothing to read back
    const auto stored = storedItems(jobID);
    for (const Uuid &itemID : cutOff) {
        const auto found = entries_.find(itemID);
        const TransferItem item = itemOf(found->second, stored);
        updateEntry(itemID, [&](QueueEntry &entry) {
            entry.item = item;
            entry.bytesConfirmed = item.verifiedOffset;
            entry.state = TransferState::queued;
            entry.detail.reset();
        });
    }
}

void TransferQueue::cancelJob(const Uuid &jobID)
{
    post([this, jobID] { cancelJobNow(jobID); });
}

void TransferQueue::cancelJobNow(const Uuid &jobID)
{
    if (hasEnded(jobs_, jobID))
        return;
    pausedJobs_.insert(jobID);
    heldForSpace_.erase(jobID);
    takeBackOffers(jobID);
    const bool stopsRuns = jobHasRunningItem(jobID);
    for (auto &[itemID, running] : running_) {
        if (running.jobID != jobID)
            continue;
        store_->release(itemID); // a run paused earlier records its cancellation as it is
        running.stop.request_stop();
        updateEntry(itemID, [](QueueEntry &entry) { entry.state = TransferState::cancelling; });
    }
    const std::span<const QueueOrder::Index> items = entries_.order().jobItems(jobID);
    const auto stored = items.empty() ? std::unordered_map<Uuid, TransferItem>() : storedItems(jobID);
    std::vector<TransferItem> cleanUp;
    for (const QueueOrder::Index index : items) {
        const TransferState old = entries_.stateAt(index);
        if (old == TransferState::completed || old == TransferState::cancelled)
            continue;
        const Uuid &itemID = entries_.order().idAt(index);
        if (old == TransferState::failed) {
            // Kept for a retry, which the cancel rules out: its partial file is no one's now.
            cleanUp.push_back(itemOf(entries_.at(itemID), stored));
            continue;
        }
        updateEntry(itemID, [](QueueEntry &entry) { entry.state = TransferState::cancelled; });
        if (running_.contains(itemID))
            continue; // the end of its run deals with its partial file
        const QueueEntry &entry = entries_.at(itemID);
        if (old != TransferState::queued || entry.item.verifiedOffset > 0)
            cleanUp.push_back(itemOf(entry, stored));
    }
    if (stopsRuns || !cleanUp.empty())
        cancelCleanUps_.try_emplace(jobID, 0);
    setJobState(jobID, TransferState::cancelled);
    if (!cleanUp.empty())
        removePartials(std::move(cleanUp), nullptr);
}

void TransferQueue::finishCutOffCancel(const Uuid &jobID)
{
    std::vector<TransferItem> cleanUp;
    for (const auto &[itemID, item] : storedItems(jobID))
        if (item.state != TransferState::completed)
            cleanUp.push_back(item);
    for (const QueueOrder::Index index : entries_.order().jobItems(jobID))
        if (!isTerminal(entries_.stateAt(index)))
            updateEntry(entries_.order().idAt(index),
                        [](QueueEntry &entry) { entry.state = TransferState::cancelled; });
    pausedJobs_.insert(jobID);
    cancelCleanUps_.try_emplace(jobID, 0);
    setJobState(jobID, TransferState::cancelled);
    removePartials(std::move(cleanUp), nullptr);
    finishCancelIfClean(jobID);
}

void TransferQueue::cancelRemovalEnded(const Uuid &jobID, bool cleaned, bool deferred)
{
    const auto found = cancelCleanUps_.find(jobID);
    if (found == cancelCleanUps_.end())
        return;
    found->second.allCleaned = found->second.allCleaned && cleaned;
    if (deferred)
        return;
    --found->second.removals;
    finishCancelIfClean(jobID);
}

void TransferQueue::finishCancelIfClean(const Uuid &jobID)
{
    const auto found = cancelCleanUps_.find(jobID);
    if (found == cancelCleanUps_.end() || found->second.removals > 0 || jobHasRunningItem(jobID))
        return;
    const bool cleaned = found->second.allCleaned;
    cancelCleanUps_.erase(found);
    if (!cleaned)
        return; // stored cancelling: the next launch looks again
    try {
        store_->updateJobState(jobID, TransferState::cancelled);
    } catch (const std::exception &error) {
        // Stored cancelling, the next launch removes what is left and stores it cancelled then.
        noteIgnoredFailure(std::string("a cancelled job's state could not be stored: ") + error.what());
    }
}

void TransferQueue::retryJob(const Uuid &jobID)
{
    post([this, jobID] {
        // A cancelled job runs nothing again; with nothing of it left unsettled, its pump would record it
        // completed.
        if (!jobs_.contains(jobID) || hasEnded(jobs_, jobID))
            return;
        const auto stored = storedItems(jobID);
        std::vector<TransferItem> retried;
        std::vector<TransferItem> restarted;
        for (const QueueOrder::Index index : entries_.order().jobItems(jobID)) {
            const TransferState known = entries_.stateAt(index);
            if (known != TransferState::needsAttention && known != TransferState::failed)
                continue;
            const auto found = entries_.find(entries_.order().idAt(index));
            if (found == entries_.end())
                continue;
            TransferItem item = itemOf(found->second, stored);
            if (known == TransferState::needsAttention) {
                // What needed attention is started again from nothing.
                item.verifiedOffset = 0;
                if (found->second.operation != TransferOperation::removeAtDestination)
                    item.snapshot.reset();
                restarted.push_back(item);
            }
            retried.push_back(std::move(item));
        }
        if (heldForSpace_.erase(jobID))
            requeueJobItemsNow(jobID); // held for room the person has now made
        try {
            // The store holds the restart too, so that an entry read back from it starts from nothing.
            if (!restarted.empty())
                store_->saveItems(restarted);
        } catch (const std::exception &error) {
            noteIgnoredFailure(std::string("the restarted items could not be stored: ") + error.what());
        }
        for (const TransferItem &item : retried)
            updateEntry(item.id, [&](QueueEntry &entry) {
                entry.item = item;
                entry.bytesConfirmed = item.verifiedOffset;
                entry.state = TransferState::queued;
                entry.attempts = 0;
                entry.detail.reset();
            });
        pausedJobs_.erase(jobID);
        pumpNow(jobID);
    });
}

void TransferQueue::markWaitingForNetwork(const Uuid &itemID)
{
    post([this, itemID] {
        if (const auto offered = running_.find(itemID); offered != running_.end() && offered->second.offered)
            takeBackOffer(offered->second.jobID); // it waits now, rather than taking a freed slot
        updateEntry(itemID, [](QueueEntry &entry) {
            entry.state = TransferState::waitingForNetwork;
            entry.detail = "waiting for a network";
        });
    });
}

void TransferQueue::networkBecameAvailable()
{
    post([this] {
        std::vector<Uuid> noted;
        std::unordered_set<Uuid> seen;
        for (QueueOrder::Index index = 0; index < entries_.order().size(); ++index) {
            if (entries_.stateAt(index) != TransferState::waitingForNetwork)
                continue; // never small: read nothing in
            const Uuid &itemID = entries_.order().idAt(index);
            const auto found = entries_.find(itemID);
            if (found == entries_.end())
                continue;
            const Uuid jobID = found->second.item.jobID;
            updateEntry(itemID, [](QueueEntry &entry) {
                entry.state = TransferState::queued;
                entry.detail.reset();
            });
            if (seen.insert(jobID).second)
                noted.push_back(jobID);
        }
        for (const Uuid &jobID : noted) {
            if (!pausedJobs_.contains(jobID))
                pumpNow(jobID);
        }
    });
}

} // namespace corvane
