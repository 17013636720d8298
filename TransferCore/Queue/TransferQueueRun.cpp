// The end of one item's run: its slot is given back, its outcome becomes the entry's next state (with a
// retry, a wait for the network, a conflict question, or the clean-up of a cancelled item), and the job and
// then the other jobs are pumped. Runs on the owner, posted by the item's thread when its run has ended.

#include "TransferCore/Queue/TransferQueue.h"

#include "TransferCore/Execution/FailureText.h"

#include <algorithm>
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

void TransferQueue::runItem(const Uuid &itemID, const TransferOutcome &outcome, const Uuid &jobID,
                            NetworkAvailability network, ConflictPolicy ranWith)
{
    running_.erase(itemID);
    if (outcome.kind == Kind::completed)
        ranUnfinished_.erase(itemID);
    else
        ranUnfinished_.insert(itemID);
    store_->release(itemID); // the run has ended: it records nothing more
    progress_->forget(itemID);
    scheduler_->release(itemID);
    if (closing_)
        return; // the item stays as the run left it, to be resumed at the next launch
    settleRun(itemID, outcome, jobID, network, ranWith);
    finishCancelIfClean(jobID); // the run a cancel stopped may have been the last of its clean-up
}

void TransferQueue::settleRun(const Uuid &itemID, const TransferOutcome &outcome, const Uuid &jobID,
                              NetworkAvailability network, ConflictPolicy ranWith)
{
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
        if (stateNow() == TransferState::cancelled) {
            removePartialOfCancelled(itemID, jobID, RecordCancelled::yes);
            return;
        }
        if (stateNow() == TransferState::paused)
            pausedHandBack(itemID, jobID);
        else if (outcome.kind == Kind::conflict)
            handleConflict(itemID, outcome, jobID, ranWith);
        else
            updateEntry(itemID, [&](QueueEntry &entry) {
                entry.state = TransferState::needsAttention;
                entry.detail = outcome.text;
            });
        break;
    case Kind::failed:
        if (stateNow() == TransferState::cancelled) {
            removePartialOfCancelled(itemID, jobID, RecordCancelled::yes);
            return;
        }
        // Failed once its job was paused (the pause's stop may have ended a connection it shared): the
        // pause's doing, neither retried nor counted; the item runs again when the job is resumed.
        if (stateNow() == TransferState::paused)
            pausedHandBack(itemID, jobID);
        else
            handleFailure(itemID, outcome, jobID, network);
        break;
    case Kind::skipped: {
        updateEntry(itemID, [&](QueueEntry &entry) {
            entry.state = TransferState::cancelled;
            entry.detail = skippedDetail(outcome.text);
        });
        if (const auto found = entries_.find(itemID); found != entries_.end()) {
            removePartials({found->second.item}, [this, jobID] { pumpAfterRun(jobID); });
            return;
        }
        break;
    }
    case Kind::awaitingService:
        if (stateNow() == TransferState::cancelled) {
            removePartialOfCancelled(itemID, jobID, RecordCancelled::yes);
            return;
        }
        if (stateNow() == TransferState::paused)
            pausedHandBack(itemID, jobID);
        else
            parkForService(itemID, outcome, jobID);
        break;
    case Kind::cancelled:
        if (stateNow() == TransferState::paused) {
            pausedHandBack(itemID, jobID);
        } else {
            updateEntry(itemID, [](QueueEntry &entry) { entry.state = TransferState::cancelled; });
            removePartialOfCancelled(itemID, jobID, RecordCancelled::no);
            return;
        }
        break;
    }
    pumpAfterRun(jobID);
}

void TransferQueue::parkForService(const Uuid &itemID, const TransferOutcome &outcome, const Uuid &jobID)
{
    parkedForService_.insert(itemID);
    updateEntry(itemID, [&](QueueEntry &entry) {
        entry.state = TransferState::queued;
        entry.detail = outcome.text;
    });
    outcome.awaiting->whenReady([lifeline = lifeline_, itemID, jobID](std::exception_ptr failure) {
        std::lock_guard guard(lifeline->lock);
        if (lifeline->queue)
            lifeline->queue->post([queue = lifeline->queue, itemID, jobID, failure] {
                queue->serviceReady(itemID, jobID, failure);
            });
    });
}

void TransferQueue::serviceReady(const Uuid &itemID, const Uuid &jobID, const std::exception_ptr &failure)
{
    if (closing_ || parkedForService_.erase(itemID) == 0)
        return;
    const auto found = entries_.find(itemID);
    if (found == entries_.end() || found->second.state != TransferState::queued) {
        pumpAfterRun(jobID); // settled meanwhile (cancelled): the others may go on
        return;
    }
    if (!failure) {
        updateEntry(itemID, [](QueueEntry &entry) { entry.detail.reset(); });
        pumpAfterRun(jobID);
        return;
    }
    // The run ends now as it would have, had it waited for the service itself.
    TransferOutcome outcome = TransferOutcome::failed(TransferErrorCategory::localFilesystem, {});
    try {
        std::rethrow_exception(failure);
    } catch (const TransferError &error) {
        outcome = error.category() == TransferErrorCategory::cancelled
                      ? TransferOutcome::cancelled()
                      : TransferOutcome::failed(error.category(), error.message());
    } catch (...) {
        outcome.text = failureText(failure);
    }
    if (outcome.kind == Kind::cancelled) {
        updateEntry(itemID, [](QueueEntry &entry) { entry.detail.reset(); });
        pumpAfterRun(jobID); // its wait was ended, not its item: it runs again
        return;
    }
    storeItemState(itemID, TransferState::failed);
    settleRun(itemID, outcome, jobID, networkAfter(outcome), policyFor(itemID, jobID));
}

NetworkAvailability TransferQueue::networkAfter(const TransferOutcome &outcome) const
{
    if (outcome.kind == TransferOutcome::Kind::failed && isNetworkAvailable_ && !isNetworkAvailable_())
        return NetworkAvailability::unavailable;
    return NetworkAvailability::available;
}

bool TransferQueue::waitsForService() const
{
    return std::ranges::any_of(parkedForService_, [&](const Uuid &itemID) {
        return entries_.state(itemID) == TransferState::queued;
    });
}

void TransferQueue::pumpAfterRun(const Uuid &jobID)
{
    if (heldPump_ != HeldPump::none) { // the items of one run settle: runEnded pumps once they have
        heldPump_ = HeldPump::asked;
        return;
    }
    pumpNow(jobID);
    pumpOtherJobs(jobID);
}

void TransferQueue::removePartialOfCancelled(const Uuid &itemID, const Uuid &jobID, RecordCancelled record)
{
    const auto stored = storedItems(jobID);
    if (record == RecordCancelled::yes)
        storeItemState(itemID, TransferState::cancelled);
    std::optional<TransferItem> item;
    if (const auto storedItem = stored.find(itemID); storedItem != stored.end())
        item = storedItem->second;
    else if (const auto found = entries_.find(itemID); found != entries_.end())
        item = found->second.item;
    if (!item) {
        pumpAfterRun(jobID);
        return;
    }
    removePartials({*item}, [this, jobID] { pumpAfterRun(jobID); });
}

void TransferQueue::pausedHandBack(const Uuid &itemID, const Uuid &jobID)
{
    storeItemState(itemID, TransferState::paused);
    if (!pausedJobs_.contains(jobID))
        requeueJobItemsNow(jobID); // resumed while the run was ending
}

void TransferQueue::handleFailure(const Uuid &itemID, const TransferOutcome &outcome, const Uuid &jobID,
                                  NetworkAvailability network)
{
    const auto found = entries_.find(itemID);
    const std::int64_t earlierAttempts = found == entries_.end() ? 0 : found->second.attempts;
    const RetryDecision decision = retryPolicy_.decide(outcome.category, earlierAttempts, network);

    switch (decision.kind) {
    case RetryDecision::Kind::retry: {
        // A file that shared a connection with one that found no room fails with it; its job waits for room.
        if (const auto held = heldForSpace_.find(jobID); held != heldForSpace_.end()) {
            waitForRoom(itemID, held->second);
            return;
        }
        const auto delay = std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::duration<double>(decision.after));
        const ContinuousClock::Instant notBefore = clock_->now() + delay;
        retryNotBefore_[itemID] = notBefore;
        const auto stored = storedItems(jobID);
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
        storeItemState(itemID, TransferState::retryScheduled);
        if (wakeUps_) // none once the queue has closed
            wakeUps_->schedule(notBefore, jobID);
        return;
    }
    case RetryDecision::Kind::waitForNetwork:
        updateEntry(itemID, [&](QueueEntry &entry) {
            entry.state = TransferState::waitingForNetwork;
            entry.detail = "waiting for a network \u2014 " + outcome.text;
        });
        storeItemState(itemID, TransferState::waitingForNetwork);
        return;
    case RetryDecision::Kind::giveUp:
        updateEntry(itemID, [&](QueueEntry &entry) {
            entry.state = TransferState::failed;
            entry.attempts = earlierAttempts + 1;
            entry.detail = outcome.text + " (" + decision.reason + ")";
        });
        if (outcome.category == TransferErrorCategory::quotaOrSpace)
            holdForSpace(itemID, jobID, outcome.text);
        return;
    }
}

void TransferQueue::holdForSpace(const Uuid &itemID, const Uuid &jobID, const std::string &reason)
{
    const auto stored = storedItems(jobID);
    if (const auto storedItem = stored.find(itemID); storedItem != stored.end())
        removePartials({storedItem->second}, nullptr);
    else if (const auto found = entries_.find(itemID); found != entries_.end())
        removePartials({found->second.item}, nullptr);
    for (const Uuid &heldID : jobOrder_) {
        const TransferJob &job = jobs_.at(heldID);
        if (isTerminal(job.state) || job.state == TransferState::needsAttention ||
            pausedJobs_.contains(heldID) || job.operation == TransferOperation::removeAtDestination)
            continue;
        pauseJobNow(heldID);
        heldForSpace_.emplace(heldID, reason);
        for (const auto &[runningID, running] : running_) {
            if (running.jobID == heldID)
                updateEntry(runningID,
                            [&](QueueEntry &entry) { entry.detail = "waiting for room \u2014 " + reason; });
        }
        // Files of the job that failed before the hold (on the connection the full disk ended) wait with it
        // instead of being retried.
        for (const QueueOrder::Index index : entries_.order().jobItems(heldID)) {
            const Uuid &waitingID = entries_.order().idAt(index);
            if (entries_.stateAt(index) == TransferState::retryScheduled && !running_.contains(waitingID))
                waitForRoom(waitingID, reason);
        }
    }
}

void TransferQueue::waitForRoom(const Uuid &itemID, const std::string &reason)
{
    retryNotBefore_.erase(itemID);
    updateEntry(itemID, [&](QueueEntry &entry) {
        entry.state = TransferState::paused;
        entry.detail = "waiting for room \u2014 " + reason;
    });
    storeItemState(itemID, TransferState::paused);
}

void TransferQueue::handleConflict(const Uuid &itemID, const TransferOutcome &outcome, const Uuid &jobID,
                                   ConflictPolicy ranWith)
{
    const std::string &path = outcome.text;
    if (conflicts_ == ConflictQuestions::notAsked) {
        updateEntry(itemID, [&](QueueEntry &entry) {
            entry.state = TransferState::needsAttention;
            entry.detail = "a file already exists at " + path;
        });
        return;
    }
    if (policyFor(itemID, jobID) != ranWith) {
        // The user chose for the rest of the job while this item ran under another policy: it runs again
        // under the choice. A run that went by the policy it would run with again and still met a conflict
        // ("replace if newer" with neither side clearly newer) is asked about instead: running it again would
        // meet the same conflict for ever.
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
    // Parked until answerConflict: the entry keeps its state meanwhile.
    awaitingAnswer_.insert(jobID);
    queueevent::ConflictQuestion question{nextQuestionID_++, itemID, jobID, path, outcome.comparison};
    questions_.emplace(question.questionID, question);
    events_.yield(std::move(question));
}

void TransferQueue::answerConflict(std::uint64_t questionID, std::optional<ConflictDecision> decision)
{
    post([this, questionID, decision] {
        const auto found = questions_.find(questionID);
        if (found == questions_.end())
            return;
        const queueevent::ConflictQuestion question = found->second;
        questions_.erase(found);
        settleQuestion(question, decision);
        pumpAfterRun(question.jobID);
    });
}

void TransferQueue::settleQuestion(const queueevent::ConflictQuestion &question,
                                   const std::optional<ConflictDecision> &decision)
{
    const Uuid &jobID = question.jobID;
    const Uuid &itemID = question.itemID;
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
            entry.detail = "waiting for a decision about " + question.path;
        });
        return;
    }
    if (decision->applyToRestOfJob) {
        jobPolicyOverride_[jobID] = decision->policy;
        // It holds for the job's items answered one by one before, too.
        std::erase_if(itemPolicyOverride_, [&](const auto &answered) {
            const auto found = entries_.find(answered.first);
            return found != entries_.end() && found->second.item.jobID == jobID;
        });
        takeBackOffers(jobID); // offered with the policy chosen before
    }
    itemPolicyOverride_[itemID] = decision->policy;
    updateEntry(itemID, [](QueueEntry &entry) {
        entry.state = TransferState::queued;
        entry.detail.reset();
    });
}

} // namespace corvane
