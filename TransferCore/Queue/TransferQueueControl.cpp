// Job control: pause, resume, requeue, cancel and retry a job; follow the network.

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

// The stored item with the entry's id, else the entry's own.
TransferItem itemOf(const QueueEntry &entry, const std::unordered_map<Uuid, TransferItem> &stored)
{
    const auto found = stored.find(entry.item.id);
    return found == stored.end() ? entry.item : found->second;
}

} // namespace

std::vector<std::pair<Uuid, std::stop_source>> TransferQueue::runningItemsOf(const Uuid &jobID) const
{
    std::vector<std::pair<Uuid, std::stop_source>> found;
    for (const auto &[itemID, running] : running_) {
        if (running.jobID == jobID)
            found.emplace_back(itemID, running.stop);
    }
    return found;
}

void TransferQueue::pauseJob(const Uuid &jobID)
{
    Guard guard(*this);
    pausedJobs_.insert(jobID);
    const auto stopping = runningItemsOf(jobID);
    for (const auto &[itemID, stop] : stopping) {
        // From now until the run ends, the run's record of being stopped reads paused (PauseGuardedStore),
        // so that the store never shows this paused item as cancelled.
        store_->hold(itemID);
        updateEntry(itemID, [](QueueEntry &entry) { entry.state = TransferState::paused; });
    }
    guard.unlock();
    for (auto [itemID, stop] : stopping)
        stop.request_stop();
    guard.lock();
    setJobStateLocked(guard, jobID, TransferState::paused);
}

void TransferQueue::resumeJob(const Uuid &jobID)
{
    Guard guard(*this);
    if (!jobs_.contains(jobID))
        return;
    pausedJobs_.erase(jobID);
    requeueJobItemsLocked(guard, jobID);
    pumpLocked(guard, jobID);
}

void TransferQueue::requeueJobItems(const Uuid &jobID)
{
    Guard guard(*this);
    requeueJobItemsLocked(guard, jobID);
}

void TransferQueue::requeueJobItemsLocked(Guard &guard, const Uuid &jobID)
{
    guard.unlock();
    const auto stored = storedItems(jobID);
    guard.lock();
    const auto items = jobItems_.find(jobID);
    if (items == jobItems_.end())
        return;
    for (const Uuid &itemID : items->second) {
        const auto found = entries_.find(itemID);
        if (found == entries_.end() || running_.contains(itemID) || !isCutOff(found->second.state))
            continue;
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
    Guard guard(*this);
    pausedJobs_.insert(jobID);
    const auto stopping = runningItemsOf(jobID);
    for (const auto &[itemID, stop] : stopping) {
        store_->release(itemID); // a run paused earlier records its cancellation as it is
        updateEntry(itemID, [](QueueEntry &entry) { entry.state = TransferState::cancelling; });
    }
    guard.unlock();
    for (auto [itemID, stop] : stopping)
        stop.request_stop();
    const auto stored = storedItems(jobID);
    guard.lock();

    std::vector<TransferItem> cleanUp;
    if (const auto items = jobItems_.find(jobID); items != jobItems_.end()) {
        for (const Uuid &itemID : items->second) {
            const auto found = entries_.find(itemID);
            if (found == entries_.end())
                continue;
            const TransferState old = found->second.state;
            if (old == TransferState::completed || old == TransferState::failed ||
                old == TransferState::cancelled)
                continue;
            updateEntry(itemID, [](QueueEntry &entry) { entry.state = TransferState::cancelled; });
            if (running_.contains(itemID))
                continue; // the end of its run deals with its partial file
            const QueueEntry &entry = entries_.at(itemID);
            if (old != TransferState::queued || entry.item.verifiedOffset > 0)
                cleanUp.push_back(itemOf(entry, stored));
        }
    }
    setJobStateLocked(guard, jobID, TransferState::cancelled);
    guard.unlock();
    for (const TransferItem &item : cleanUp)
        executor_.removeLeftoverPartial(item, {});
}

void TransferQueue::retryJob(const Uuid &jobID)
{
    Guard guard(*this);
    if (!jobs_.contains(jobID))
        return;
    guard.unlock();
    const auto stored = storedItems(jobID);
    guard.lock();
    if (const auto items = jobItems_.find(jobID); items != jobItems_.end()) {
        for (const Uuid &itemID : items->second) {
            const auto found = entries_.find(itemID);
            if (found == entries_.end())
                continue;
            const TransferState state = found->second.state;
            if (state != TransferState::needsAttention && state != TransferState::failed)
                continue;
            TransferItem item = itemOf(found->second, stored);
            if (state == TransferState::needsAttention) {
                // What needed attention is started again from nothing.
                item.verifiedOffset = 0;
                if (found->second.operation != TransferOperation::removeAtDestination)
                    item.snapshot.reset();
            }
            updateEntry(itemID, [&](QueueEntry &entry) {
                entry.item = item;
                entry.bytesConfirmed = item.verifiedOffset;
                entry.state = TransferState::queued;
                entry.attempts = 0;
                entry.detail.reset();
            });
        }
    }
    pausedJobs_.erase(jobID);
    pumpLocked(guard, jobID);
}

void TransferQueue::markWaitingForNetwork(const Uuid &itemID)
{
    Guard guard(*this);
    updateEntry(itemID, [](QueueEntry &entry) {
        entry.state = TransferState::waitingForNetwork;
        entry.detail = "waiting for a network";
    });
}

void TransferQueue::networkBecameAvailable()
{
    Guard guard(*this);
    std::vector<Uuid> noted;
    std::unordered_set<Uuid> seen;
    for (const Uuid &itemID : order_) {
        const auto found = entries_.find(itemID);
        if (found == entries_.end() || found->second.state != TransferState::waitingForNetwork)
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
            pumpLocked(guard, jobID);
    }
}

} // namespace corvane
