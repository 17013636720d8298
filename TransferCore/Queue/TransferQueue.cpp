#include "TransferCore/Queue/TransferQueue.h"

#include "TransferCore/Queue/IllegalTransitionLog.h"

namespace corvane {

std::shared_ptr<TransferQueue> TransferQueue::create(std::shared_ptr<TransferScheduler> scheduler,
                                                     const ExecutorFactory &makeExecutor,
                                                     std::shared_ptr<StateStore> store,
                                                     RetryPolicy retryPolicy, ConflictHandler conflictHandler,
                                                     NetworkProbe isNetworkAvailable,
                                                     std::shared_ptr<const ContinuousClock> clock)
{
    auto guarded = std::make_shared<PauseGuardedStore>(std::move(store));
    TransferExecutor executor = makeExecutor(guarded);
    std::shared_ptr<TransferQueue> queue(new TransferQueue(
        std::move(scheduler), std::move(guarded), std::move(retryPolicy), std::move(conflictHandler),
        std::move(isNetworkAvailable), clock, std::move(executor)));
    // The wake-ups reach the queue weakly: a wake-up after the queue is gone does nothing.
    queue->wakeUps_ = std::make_unique<RetryWakeUps>(
        std::move(clock), [weak = std::weak_ptr<TransferQueue>(queue)](const Uuid &jobID) {
            if (const std::shared_ptr<TransferQueue> alive = weak.lock())
                alive->pump(jobID);
        });
    return queue;
}

TransferQueue::TransferQueue(std::shared_ptr<TransferScheduler> scheduler,
                             std::shared_ptr<PauseGuardedStore> store, RetryPolicy retryPolicy,
                             ConflictHandler conflictHandler, NetworkProbe isNetworkAvailable,
                             std::shared_ptr<const ContinuousClock> clock, TransferExecutor executor)
    : scheduler_(std::move(scheduler)), store_(std::move(store)), retryPolicy_(std::move(retryPolicy)),
      conflictHandler_(std::move(conflictHandler)), isNetworkAvailable_(std::move(isNetworkAvailable)),
      clock_(std::move(clock)), executor_(std::move(executor))
{}

TransferQueue::~TransferQueue() = default;

TransferQueue::Guard::Guard(const TransferQueue &queue) : queue_(queue), lock_(queue.mutex_) {}

void TransferQueue::Guard::unlock()
{
    if (!lock_.owns_lock())
        return;
    std::vector<std::string> lines = std::move(queue_.pendingLogLines_);
    queue_.pendingLogLines_.clear();
    lock_.unlock();
    for (const std::string &line : lines)
        IllegalTransitionLog::write(line);
}

void TransferQueue::Guard::lock()
{
    lock_.lock();
}

ListenerToken TransferQueue::subscribe(QueueEventChannel::Listener listener)
{
    return events_.subscribe(std::move(listener));
}

void TransferQueue::enqueue(const TransferJob &job, const std::vector<TransferItem> &items)
{
    store_->saveJob(job);
    store_->saveItems(items);

    Guard guard(*this);
    jobs_.insert_or_assign(job.id, job);
    for (const TransferItem &given : items) {
        if (entries_.contains(given.id))
            continue;
        QueueEntry entry{
            given, job.operation, given.state, given.verifiedOffset, given.verificationLevel, std::nullopt,
            0};
        if (given.state == TransferState::removingSource || given.state == TransferState::removingTarget) {
            // A removal that was cut off: whether the file went is not known.
            guard.unlock();
            store_->updateItemState(given.id, TransferState::needsAttention);
            guard.lock();
            if (entries_.contains(given.id))
                continue; // registered by another enqueue meanwhile
            entry.item.state = TransferState::needsAttention;
            entry.state = TransferState::needsAttention;
            entry.detail = "interrupted while removing a file, so it is not known whether it was removed";
        }
        const TransferState state = entry.state;
        entries_.emplace(given.id, std::move(entry));
        order_.push_back(given.id);
        std::vector<Uuid> &list = jobItems_[job.id];
        positionInJob_[given.id] = list.size();
        list.push_back(given.id);
        adjustTally(job.id, state, +1);
    }
}

std::vector<QueueEntry> TransferQueue::orderedEntries() const
{
    Guard guard(*this);
    std::vector<QueueEntry> ordered;
    ordered.reserve(order_.size());
    for (const Uuid &id : order_) {
        if (auto found = entries_.find(id); found != entries_.end())
            ordered.push_back(found->second);
    }
    return ordered;
}

std::optional<QueueEntry> TransferQueue::entry(const Uuid &itemID) const
{
    Guard guard(*this);
    if (auto found = entries_.find(itemID); found != entries_.end())
        return found->second;
    return std::nullopt;
}

std::optional<TransferJob> TransferQueue::job(const Uuid &jobID) const
{
    Guard guard(*this);
    if (auto found = jobs_.find(jobID); found != jobs_.end())
        return found->second;
    return std::nullopt;
}

std::optional<TransferQueue::Tally> TransferQueue::tally(const Uuid &jobID) const
{
    Guard guard(*this);
    if (auto found = tallies_.find(jobID); found != tallies_.end())
        return found->second;
    return std::nullopt;
}

std::int64_t TransferQueue::illegalTransitionCount() const
{
    Guard guard(*this);
    return illegalTransitionCount_;
}

std::map<std::string, std::int64_t> TransferQueue::illegalTransitionsByEdge() const
{
    Guard guard(*this);
    return illegalTransitionsByEdge_;
}

std::unordered_map<Uuid, TransferItem> TransferQueue::storedItems(const Uuid &jobID) const
{
    std::unordered_map<Uuid, TransferItem> byID;
    try {
        for (TransferItem &item : store_->loadItems(jobID))
            byID.emplace(item.id, std::move(item));
    } catch (...) {
        byID.clear(); // an unreadable store counts as holding no items
    }
    return byID;
}

void TransferQueue::storeItemState(const Uuid &itemID, TransferState state) const
{
    try {
        store_->updateItemState(itemID, state);
    } catch (...) {
        // The queue's item-state writes are best effort; the run's own record stays.
    }
}

} // namespace corvane
