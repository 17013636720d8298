// Construction, the owner, closing, readers and enqueueing.

#include "TransferCore/Queue/TransferQueue.h"

#include "TransferCore/Execution/FailureText.h"
#include "TransferCore/IgnoredFailure.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <utility>

namespace corvane {

std::unique_ptr<TransferQueue>
TransferQueue::create(std::shared_ptr<TransferScheduler> scheduler, const ExecutorFactory &makeExecutor,
                      std::shared_ptr<StateStore> store, RetryPolicy retryPolicy, ConflictQuestions conflicts,
                      NetworkProbe isNetworkAvailable, std::shared_ptr<const ContinuousClock> clock,
                      EntryPaging paging)
{
    auto guarded = std::make_shared<PauseGuardedStore>(std::move(store));
    auto progress = std::make_shared<QueueProgress>();
    TransferExecutor executor = makeExecutor(guarded, progress);
    std::unique_ptr<TransferQueue> queue(
        new TransferQueue(std::move(scheduler), std::move(guarded), std::move(retryPolicy), conflicts,
                          std::move(isNetworkAvailable), clock, std::move(executor), progress, paging));
    TransferQueue *owner = queue.get();
    progress->connect(
        [owner](const transferevent::Progress &report) {
            owner->post([owner, report] { owner->showProgress(report); });
        },
        [owner](const transferevent::DataWritten &written) {
            owner->handOnSlot(written.operationID, written.jobID);
        });
    // The wake-ups end before the queue does (see the destructor).
    queue->wakeUps_ = std::make_unique<RetryWakeUps>(std::move(clock), [owner](const Uuid &jobID) {
        owner->post([owner, jobID] { owner->pumpNow(jobID); });
    });
    return queue;
}

TransferQueue::TransferQueue(std::shared_ptr<TransferScheduler> scheduler,
                             std::shared_ptr<PauseGuardedStore> store, RetryPolicy retryPolicy,
                             ConflictQuestions conflicts, NetworkProbe isNetworkAvailable,
                             std::shared_ptr<const ContinuousClock> clock, TransferExecutor executor,
                             std::shared_ptr<QueueProgress> progress, EntryPaging paging)
    : scheduler_(std::move(scheduler)), store_(std::move(store)), retryPolicy_(std::move(retryPolicy)),
      conflicts_(conflicts), isNetworkAvailable_(std::move(isNetworkAvailable)), clock_(std::move(clock)),
      executor_(std::move(executor)), progress_(std::move(progress)),
      entries_(
          [this](const Uuid &jobID, std::span<const Uuid> itemIDs) { return storedItemPage(jobID, itemIDs); },
          paging)
{
    lifeline_->queue = this;
}

TransferQueue::~TransferQueue()
{
    {
        std::lock_guard guard(lifeline_->lock);
        lifeline_->queue = nullptr; // a wait for a service that ends from now on is not heard
    }
    // The wake-ups end on the owner, after the close: a step already under way there (a run's failure
    // scheduling its retry) still finds them, and every step after the close leaves them alone.
    owner_
        .submit([this] {
            closeNow();
            wakeUps_.reset();
        })
        .get();
    // Every run was stopped by closeNow; each posts its end, which the owner drains when it goes.
    tasks_.waitForAll();
    progress_->connect(nullptr);
}

void TransferQueue::closeNow()
{
    closing_ = true;
    takeBackOffers(std::nullopt);
    for (const auto &[itemID, running] : running_) {
        // Stopped by the close, a run records its item paused rather than cancelled, as a run cut off by the
        // end of the process would be resumed.
        store_->hold(itemID);
    }
    // Stop callbacks run on this thread; none of them posts back and waits.
    for (auto &[itemID, running] : running_)
        running.stop.request_stop();
    tasks_.stopAll(); // partial-file removals too
    questions_.clear();
    awaitingAnswer_.clear();
    parkedForService_.clear();
}

void TransferQueue::post(std::function<void()> step) const
{
    auto *self = const_cast<TransferQueue *>(this);
    owner_.submit([self, step = std::move(step)] {
        try {
            step();
            self->trimEntries();
        } catch (const std::exception &error) {
            self->noteIgnoredFailure(std::string("a step of the queue failed: ") + error.what());
        } catch (...) {
            self->noteIgnoredFailure("a step of the queue failed with an exception of an unknown type");
        }
    });
}

void TransferQueue::noteIgnoredFailure(const std::string &message)
{
    ++ignoredFailureCount_;
    logIgnoredFailure("TransferQueue", "the queue went on", message);
}

ListenerToken TransferQueue::subscribe(QueueEventChannel::Listener listener)
{
    return events_.subscribe(std::move(listener));
}

std::future<void> TransferQueue::enqueue(TransferJob job, std::vector<TransferItem> items)
{
    return enqueueInChunks(std::move(job), StateStore::oneChunk(std::move(items)));
}

std::future<void> TransferQueue::enqueueInChunks(TransferJob job, StateStore::ItemChunks chunks)
{
    auto registered = std::make_shared<std::promise<void>>();
    std::future<void> result = registered->get_future();
    post([this, registered, job = std::move(job), chunks = std::move(chunks)] {
        try {
            enqueueNow(job, chunks);
        } catch (...) {
            registered->set_exception(std::current_exception()); // handed to the caller
            return;
        }
        registered->set_value();
    });
    return result;
}

void TransferQueue::enqueueJobs(std::vector<NewJob> jobs, StartJobs start)
{
    post([this, jobs = std::move(jobs), start] {
        queueevent::Enqueued end;
        for (const NewJob &next : jobs)
            end.jobIDs.push_back(next.job.id);
        for (const NewJob &next : jobs) {
            AddedEntries added;
            try {
                enqueueNow(next.job, next.chunks, &added);
            } catch (...) {
                end.failure = std::current_exception();
                break;
            }
            publishAdded(next.job.id, std::move(added));
            ++end.stored;
        }
        for (std::size_t index = 0; index < end.stored; ++index) {
            if (end.failure)
                cancelJobNow(end.jobIDs[index]); // none runs without the others, not even after a restart
        }
        // The end comes before anything the start changes: a listener knows the jobs first.
        const bool starts = !end.failure && start == StartJobs::yes;
        const std::vector<Uuid> stored = starts ? end.jobIDs : std::vector<Uuid>();
        events_.yield(std::move(end));
        for (const Uuid &jobID : stored)
            resumeJobNow(jobID);
    });
}

void TransferQueue::publishAdded(const Uuid &jobID, AddedEntries added)
{
    if (!added.overflowed) {
        for (std::size_t first = 0; first < added.held.size(); first += addedPerEvent) {
            const auto from = added.held.begin() + static_cast<std::ptrdiff_t>(first);
            const auto to = added.held.begin() +
                            static_cast<std::ptrdiff_t>(std::min(first + addedPerEvent, added.held.size()));
            events_.yield(queueevent::EntriesAdded{
                jobID, std::vector<QueueEntry>(std::make_move_iterator(from), std::make_move_iterator(to))});
        }
        return;
    }
    // Too many to have kept: the listener reads them from the queue a page at a time.
    events_.yield(queueevent::EntriesAdded{jobID, {}, true});
}

void TransferQueue::enqueueNow(const TransferJob &job, const StateStore::ItemChunks &chunks,
                               AddedEntries *added)
{
    store_->saveJob(job);
    // Each chunk is registered as soon as it is written, so that no list of every item is kept meanwhile;
    // when the write fails, nothing of it was stored and its entries go again. They joined the order's end:
    // the ids to forget are listed from the order only then.
    const QueueOrder &order = entries_.order();
    const auto registeredFrom = [&order](std::size_t index) {
        std::vector<Uuid> registered;
        for (; index < order.size(); ++index)
            registered.push_back(order.idAt(static_cast<QueueOrder::Index>(index)));
        return registered;
    };
    const std::size_t first = order.size();
    std::vector<Uuid> cutOff;
    try {
        store_->saveItemChunks(chunks, [&](std::span<const TransferItem> chunk) {
            for (const TransferItem &given : chunk)
                registerStored(job, given, cutOff, added);
        });
    } catch (...) {
        forgetRegistered(job.id, registeredFrom(first));
        throw;
    }
    for (const Uuid &itemID : cutOff) {
        try {
            store_->updateItemState(itemID, TransferState::needsAttention);
        } catch (...) {
            // The items from this one on go again; those before it stay.
            forgetRegistered(job.id, registeredFrom(order.find(itemID).value_or(order.size())));
            throw;
        }
    }
    if (!jobs_.contains(job.id))
        jobOrder_.push_back(job.id);
    jobs_.insert_or_assign(job.id, job);
    if (job.state == TransferState::cancelling)
        finishCutOffCancel(job.id);
}

bool TransferQueue::registerStored(const TransferJob &job, const TransferItem &given,
                                   std::vector<Uuid> &cutOff, AddedEntries *added)
{
    if (entries_.contains(given.id))
        return false;
    // A failed item or one that needs attention keeps the reason it was stored with, and a skipped one says
    // it was skipped.
    const bool waits = given.state == TransferState::failed || given.state == TransferState::needsAttention ||
                       (given.state == TransferState::cancelled && given.waitingReason &&
                        isSkippedDetail(*given.waitingReason));
    QueueEntry entry{given,
                     job.operation,
                     given.state,
                     given.verifiedOffset,
                     given.verificationLevel,
                     waits ? given.waitingReason : std::nullopt,
                     0};
    if (given.state == TransferState::removingSource || given.state == TransferState::removingTarget) {
        // A removal that was cut off: whether the file went is not known.
        cutOff.push_back(given.id);
        entry.item.state = TransferState::needsAttention;
        entry.state = TransferState::needsAttention;
        entry.detail = "interrupted while removing a file, so it is not known whether it was removed";
    }
    const TransferState state = entry.state;
    if (added && !added->overflowed) {
        if (added->held.size() < addedHeldMost) {
            added->held.push_back(entry);
        } else {
            added->overflowed = true;
            added->held = {};
        }
    }
    // Just stored: its item is the store's.
    entries_.add(std::move(entry), QueueEntries::Stored::same);
    adjustTally(job.id, state, +1);
    return true;
}

void TransferQueue::forgetRegistered(const Uuid &jobID, const std::vector<Uuid> &added)
{
    if (added.empty())
        return;
    for (const Uuid &itemID : added)
        if (const std::optional<TransferState> state = entries_.state(itemID))
            adjustTally(jobID, *state, -1);
    // They were the last to join the order.
    entries_.forgetLast(added.size());
    if (entries_.order().jobItems(jobID).empty())
        tallies_.erase(jobID);
}

std::vector<QueueEntry> TransferQueue::orderedEntries() const
{
    return read([this] { return entries_.copies(0, entries_.order().size()); });
}

std::vector<QueueEntry> TransferQueue::orderedEntries(std::size_t first, std::size_t count) const
{
    return read([this, first, count] {
        if (first >= entries_.order().size())
            return std::vector<QueueEntry>();
        return entries_.copies(static_cast<QueueOrder::Index>(first), count);
    });
}

std::optional<QueueEntry> TransferQueue::entry(const Uuid &itemID) const
{
    return read([this, itemID]() -> std::optional<QueueEntry> {
        const std::optional<QueueOrder::Index> index = entries_.order().find(itemID);
        if (!index)
            return std::nullopt;
        std::vector<QueueEntry> found = entries_.copies(*index, 1);
        if (found.empty())
            return std::nullopt;
        return std::move(found.front());
    });
}

std::optional<TransferJob> TransferQueue::job(const Uuid &jobID) const
{
    return read([this, jobID]() -> std::optional<TransferJob> {
        if (auto found = jobs_.find(jobID); found != jobs_.end())
            return found->second;
        return std::nullopt;
    });
}

std::size_t TransferQueue::runningCount() const
{
    return read([this] { return running_.size(); });
}

void TransferQueue::afterEvents(std::function<void()> then)
{
    post([this, then = std::move(then)]() mutable { events_.afterDelivered(std::move(then)); });
}

std::optional<TransferQueue::Tally> TransferQueue::tally(const Uuid &jobID) const
{
    return read([this, jobID]() -> std::optional<Tally> {
        if (auto found = tallies_.find(jobID); found != tallies_.end())
            return found->second;
        return std::nullopt;
    });
}

std::vector<queueevent::ConflictQuestion> TransferQueue::openQuestions() const
{
    return read([this] {
        std::vector<queueevent::ConflictQuestion> open;
        for (const auto &[id, question] : questions_)
            open.push_back(question);
        return open;
    });
}

std::int64_t TransferQueue::illegalTransitionCount() const
{
    return read([this] { return illegalTransitionCount_; });
}

std::map<std::string, std::int64_t> TransferQueue::illegalTransitionsByEdge() const
{
    return read([this] { return illegalTransitionsByEdge_; });
}

std::int64_t TransferQueue::ignoredFailureCount() const
{
    return read([this] { return ignoredFailureCount_; });
}

std::unordered_map<Uuid, TransferItem> TransferQueue::storedItems(const Uuid &jobID)
{
    std::unordered_map<Uuid, TransferItem> byID;
    try {
        for (TransferItem &item : store_->loadItems(jobID))
            byID.emplace(item.id, std::move(item));
    } catch (const std::exception &error) {
        noteIgnoredFailure(std::string("the stored items could not be read: ") + error.what());
        byID.clear(); // an unreadable store counts as holding no items
    }
    return byID;
}

void TransferQueue::storeItemState(const Uuid &itemID, TransferState state)
{
    try {
        store_->updateItemState(itemID, state);
    } catch (const std::exception &error) {
        // The queue's item-state writes are best effort; the run's own record stays.
        noteIgnoredFailure(std::string("an item's state could not be stored: ") + error.what());
    }
}

void TransferQueue::storeWaitingReason(const Uuid &itemID, TransferState state, const std::string &reason)
{
    try {
        store_->updateItemWaitingForUser(itemID, state, reason);
    } catch (const std::exception &error) {
        noteIgnoredFailure(std::string("why an item waits could not be stored: ") + error.what());
    }
}

void TransferQueue::removePartials(std::vector<TransferItem> items, std::function<void()> then)
{
    if (closing_)
        return;
    // The cancels these removals are part of end with them, unless a file may have stayed.
    std::vector<Uuid> cancels;
    for (const TransferItem &item : items)
        if (const auto cleaning = cancelCleanUps_.find(item.jobID);
            cleaning != cancelCleanUps_.end() && std::ranges::find(cancels, item.jobID) == cancels.end()) {
            ++cleaning->second.removals;
            cancels.push_back(item.jobID);
        }
    // `deferred`: the rest waits for a connect, and holds the cancels open until removePartialsWhenReady.
    const auto ended = [this, cancels, then](bool cleaned, bool deferred) {
        if (then)
            then();
        for (const Uuid &jobID : cancels)
            cancelRemovalEnded(jobID, cleaned, deferred);
    };
    std::stop_source stop;
    try {
        tasks_.start(
            "app.corvane.queue.clean", stop, [this, items = std::move(items), ended](std::stop_token token) {
                std::vector<Uuid> removed;
                std::vector<std::pair<Uuid, std::string>> left;
                bool cleaned = true;
                bool deferred = false;
                for (auto item = items.begin(); item != items.end(); ++item) {
                    PartialRemoval removal = executor_.removeLeftoverPartial(*item, token);
                    cleaned = cleaned && !removal.unseen && !removal.left;
                    if (removal.notReady) {
                        deferred = true;
                        removePartialsWhenReady(*removal.notReady, {item, items.end()});
                        break;
                    }
                    if (removal.left)
                        left.emplace_back(item->id, std::move(*removal.left));
                    else
                        removed.push_back(item->id);
                }
                post([this, removed = std::move(removed), left = std::move(left), ended, cleaned, deferred] {
                    // Their destinations changed after their entries last did: whoever lists
                    // those folders learns that the partial files are gone.
                    for (const Uuid &itemID : removed)
                        updateEntry(itemID, [](QueueEntry &) {});
                    for (const auto &kept : left)
                        updateEntry(kept.first, [&](QueueEntry &entry) {
                            entry.detail = (entry.detail ? *entry.detail + "; " : std::string()) +
                                           partialLeftText(kept.second);
                        });
                    ended(cleaned, deferred);
                });
            });
    } catch (const std::system_error &error) {
        noteIgnoredFailure(std::string("no thread could be started to remove partial files: ") +
                           error.what());
        ended(false, false);
    }
}

void TransferQueue::removePartialsWhenReady(const ServiceNotReady &notReady,
                                            std::vector<TransferItem> items) const
{
    notReady.whenReady([lifeline = lifeline_, items = std::move(items)](std::exception_ptr failure) {
        std::lock_guard guard(lifeline->lock);
        if (!lifeline->queue)
            return;
        lifeline->queue->post([queue = lifeline->queue, items, failure] {
            if (failure)
                queue->noteIgnoredFailure("leftover partial files were not removed: " + failureText(failure));
            else
                queue->removePartials(items, nullptr);
            // The cancels the wait held open go on with the removal, or stay stored under way without one.
            std::vector<Uuid> jobs;
            for (const TransferItem &item : items)
                if (std::ranges::find(jobs, item.jobID) == jobs.end())
                    jobs.push_back(item.jobID);
            for (const Uuid &jobID : jobs)
                queue->cancelRemovalEnded(jobID, !failure, false);
        });
    });
}

} // namespace corvane
