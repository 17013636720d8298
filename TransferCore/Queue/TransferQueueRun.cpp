// The end of one item's run: its slot is given back, its outcome becomes the entry's next state (with a
// retry, a wait for the network, a conflict question, or the clean-up of a cancelled item), and the job and
// then the other jobs are pumped. Runs on the item's thread.

#include "TransferCore/Queue/TransferQueue.h"

#include <cmath>

namespace corvane {
namespace {

using Kind = TransferOutcome::Kind;

// A delay in whole seconds, halves away from zero.
std::string wholeSeconds(double seconds)
{
    return std::to_string(static_cast<long long>(std::round(seconds))) + "s";
}

} // namespace

void TransferQueue::runItem(const Uuid &itemID, const TransferOutcome &outcome, const Uuid &jobID)
{
    // Asked now, before anything else, and without the lock; without a probe the network counts as there.
    NetworkAvailability network = NetworkAvailability::available;
    if (outcome.kind == Kind::failed && isNetworkAvailable_ && !isNetworkAvailable_())
        network = NetworkAvailability::unavailable;

    Guard guard(*this);
    running_.erase(itemID);
    store_->release(itemID); // the run has ended: it records nothing more
    guard.unlock();
    scheduler_->release(itemID);
    guard.lock();

    const auto stateNow = [&]() -> std::optional<TransferState> {
        const auto found = entries_.find(itemID);
        return found == entries_.end() ? std::nullopt : std::optional(found->second.state);
    };

    switch (outcome.kind) {
    case Kind::completed:
        updateEntry(itemID, [&](QueueEntry &entry) {
            entry.state = TransferState::completed;
            entry.verification = outcome.verification;
            if (entry.item.totalBytes)
                entry.bytesConfirmed = *entry.item.totalBytes;
            entry.detail.reset();
        });
        break;
    case Kind::needsAttention:
    case Kind::conflict:
        if (stateNow() == TransferState::cancelled)
            removePartialOfCancelledLocked(guard, itemID, jobID, RecordCancelled::yes);
        else if (stateNow() == TransferState::paused)
            pausedHandBackLocked(guard, itemID, jobID);
        else if (outcome.kind == Kind::conflict)
            handleConflictLocked(guard, itemID, outcome, jobID);
        else
            updateEntry(itemID, [&](QueueEntry &entry) {
                entry.state = TransferState::needsAttention;
                entry.detail = outcome.text;
            });
        break;
    case Kind::failed:
        if (stateNow() == TransferState::cancelled)
            removePartialOfCancelledLocked(guard, itemID, jobID, RecordCancelled::yes);
        else
            handleFailureLocked(guard, itemID, outcome, jobID, network);
        break;
    case Kind::skipped: {
        updateEntry(itemID, [](QueueEntry &entry) {
            entry.state = TransferState::cancelled;
            entry.detail = "skipped";
        });
        if (const auto found = entries_.find(itemID); found != entries_.end()) {
            const TransferItem item = found->second.item;
            guard.unlock();
            executor_.removeLeftoverPartial(item, {});
            guard.lock();
        }
        break;
    }
    case Kind::cancelled:
        if (stateNow() == TransferState::paused) {
            pausedHandBackLocked(guard, itemID, jobID);
        } else {
            updateEntry(itemID, [](QueueEntry &entry) { entry.state = TransferState::cancelled; });
            removePartialOfCancelledLocked(guard, itemID, jobID, RecordCancelled::no);
        }
        break;
    }
    pumpLocked(guard, jobID);
    pumpOtherJobsLocked(guard, jobID);
}

void TransferQueue::removePartialOfCancelledLocked(Guard &guard, const Uuid &itemID, const Uuid &jobID,
                                                   RecordCancelled record)
{
    guard.unlock();
    const auto stored = storedItems(jobID);
    if (record == RecordCancelled::yes)
        storeItemState(itemID, TransferState::cancelled);
    guard.lock();
    std::optional<TransferItem> item;
    if (const auto storedItem = stored.find(itemID); storedItem != stored.end())
        item = storedItem->second;
    else if (const auto found = entries_.find(itemID); found != entries_.end())
        item = found->second.item;
    if (!item)
        return;
    guard.unlock();
    executor_.removeLeftoverPartial(*item, {});
    guard.lock();
}

void TransferQueue::pausedHandBackLocked(Guard &guard, const Uuid &itemID, const Uuid &jobID)
{
    guard.unlock();
    storeItemState(itemID, TransferState::paused);
    guard.lock();
    if (!pausedJobs_.contains(jobID))
        requeueJobItemsLocked(guard, jobID); // resumed while the run was ending
}

void TransferQueue::handleFailureLocked(Guard &guard, const Uuid &itemID, const TransferOutcome &outcome,
                                        const Uuid &jobID, NetworkAvailability network)
{
    const auto found = entries_.find(itemID);
    const std::int64_t earlierAttempts = found == entries_.end() ? 0 : found->second.attempts;
    const RetryDecision decision = retryPolicy_.decide(outcome.category, earlierAttempts, network);

    switch (decision.kind) {
    case RetryDecision::Kind::retry: {
        const auto delay = std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::duration<double>(decision.after));
        const ContinuousClock::Instant notBefore = clock_->now() + delay;
        retryNotBefore_[itemID] = notBefore;
        guard.unlock();
        const auto stored = storedItems(jobID);
        guard.lock();
        const auto now = entries_.find(itemID);
        if (now != entries_.end() && now->second.state == TransferState::cancelled)
            return;
        const auto storedItem = stored.find(itemID);
        updateEntry(itemID, [&](QueueEntry &entry) {
            entry.state = TransferState::retryScheduled;
            entry.attempts = earlierAttempts + 1;
            entry.detail = outcome.text + " \u2014 retrying in " + wholeSeconds(decision.after);
            if (storedItem != stored.end()) {
                entry.item = storedItem->second;
                entry.bytesConfirmed = storedItem->second.verifiedOffset;
            }
        });
        guard.unlock();
        storeItemState(itemID, TransferState::retryScheduled);
        guard.lock();
        wakeUps_->schedule(notBefore, jobID);
        return;
    }
    case RetryDecision::Kind::waitForNetwork:
        updateEntry(itemID, [&](QueueEntry &entry) {
            entry.state = TransferState::waitingForNetwork;
            entry.detail = "waiting for a network \u2014 " + outcome.text;
        });
        guard.unlock();
        storeItemState(itemID, TransferState::waitingForNetwork);
        guard.lock();
        return;
    case RetryDecision::Kind::giveUp:
        updateEntry(itemID, [&](QueueEntry &entry) {
            entry.state = TransferState::failed;
            entry.attempts = earlierAttempts + 1;
            entry.detail = outcome.text + " (" + decision.reason + ")";
        });
        return;
    }
}

void TransferQueue::handleConflictLocked(Guard &guard, const Uuid &itemID, const TransferOutcome &outcome,
                                         const Uuid &jobID)
{
    const std::string &path = outcome.text;
    if (!conflictHandler_) {
        updateEntry(itemID, [&](QueueEntry &entry) {
            entry.state = TransferState::needsAttention;
            entry.detail = "a file already exists at " + path;
        });
        return;
    }
    if (jobPolicyOverride_.contains(jobID)) {
        // The user chose for the rest of the job while this item ran.
        updateEntry(itemID, [](QueueEntry &entry) {
            entry.state = TransferState::queued;
            entry.detail.reset();
        });
        return;
    }
    if (awaitingAnswer_.contains(jobID)) {
        parkedForAnswer_.insert(itemID);
        updateEntry(itemID, [](QueueEntry &entry) {
            entry.state = TransferState::queued;
            entry.detail = "waiting for a decision about another file";
        });
        return;
    }

    awaitingAnswer_.insert(jobID);
    guard.unlock();
    std::optional<ConflictDecision> decision;
    try {
        decision = conflictHandler_(path, outcome.comparison);
    } catch (...) {
        decision.reset(); // a handler that fails gives no decision
    }
    guard.lock();
    awaitingAnswer_.erase(jobID);
    for (auto parked = parkedForAnswer_.begin(); parked != parkedForAnswer_.end();) {
        const auto found = entries_.find(*parked);
        if (found != entries_.end() && found->second.item.jobID == jobID)
            parked = parkedForAnswer_.erase(parked);
        else
            ++parked;
    }
    if (pausedJobs_.contains(jobID))
        return; // the answer is dropped
    if (const auto found = entries_.find(itemID);
        found != entries_.end() && found->second.state == TransferState::cancelled)
        return;
    if (!decision) {
        updateEntry(itemID, [&](QueueEntry &entry) {
            entry.state = TransferState::needsAttention;
            entry.detail = "waiting for a decision about " + path;
        });
        return;
    }
    if (decision->applyToRestOfJob)
        jobPolicyOverride_[jobID] = decision->policy;
    itemPolicyOverride_[itemID] = decision->policy;
    updateEntry(itemID, [](QueueEntry &entry) {
        entry.state = TransferState::queued;
        entry.detail.reset();
    });
}

} // namespace corvane
