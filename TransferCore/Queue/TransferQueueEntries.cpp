// Entry changes, per-job tallies, job states and job settlement.

#include "TransferCore/Queue/TransferQueue.h"

#include "TransferCore/Queue/IllegalTransitionLog.h"

#include <algorithm>

namespace corvane {
namespace {

// Keeps each job's tallies in step with its entries, so that settling a job or finding one to pump
// needs no walk over its items. An entry's change goes through updateEntry, which moves the entry
// between tallies, draws the job's pump cursor back and publishes the result. The pump then calls
// itemTaskFinished, which settles the job from those tallies through setJobState. Nothing here
// takes a lock: the job commands and the pump call in from steps posted to the owner.
bool isRunnable(TransferState state)
{
    return state == TransferState::queued || state == TransferState::retryScheduled;
}

// Settled states need nothing more: completed and cancelled count nowhere; paused, needsAttention and failed
// wait for the user.
bool isUnsettled(TransferState state)
{
    switch (state) {
    case TransferState::completed:
    case TransferState::paused:
    case TransferState::needsAttention:
    case TransferState::failed:
    case TransferState::cancelled:
        return false;
    // States not listed, such as waitingForNetwork and retryScheduled, keep the job open.
    default:
        return true;
    }
}

bool needsUser(TransferState state)
{
    return state == TransferState::paused || state == TransferState::needsAttention ||
           state == TransferState::failed;
}

} // namespace

void TransferQueue::updateEntry(const Uuid &itemID, const Change &change)
{
    const auto found = entries_.find(itemID);
    if (found == entries_.end())
        return;
    // Changed as a copy, so that the old state and detail are still there to compare with below.
    QueueEntry changed = found->second;
    const TransferState from = changed.state;
    change(changed);
    const TransferState to = changed.state;
    // An illegal transition is counted and logged, yet still applied.
    checkTransition(from, to);
    const bool skipped = to == TransferState::cancelled && changed.detail && isSkippedDetail(*changed.detail);
    // The same state with the same text is no new reason, so failing again with an unchanged
    // detail stores nothing.
    const bool newReason = (to == TransferState::failed || to == TransferState::needsAttention || skipped) &&
                           changed.detail && (from != to || changed.detail != found->second.detail);
    found->second = changed;
    if (newReason)
        storeWaitingReason(itemID, to, *changed.detail);
    if (from != to) {
        const Uuid &jobID = changed.item.jobID;
        adjustTally(jobID, from, -1);
        adjustTally(jobID, to, +1);
        if (isRunnable(to)) {
            if (const std::optional<QueueOrder::Index> index = entries_.order().find(itemID)) {
                const auto cursor = pumpCursor_.find(jobID);
                const std::size_t current = cursor == pumpCursor_.end() ? 0 : cursor->second;
                // The pump starts at the cursor, so an item runnable again behind it would be
                // passed over. With the cursor at 7, an item at position 3 draws it back to 3; one
                // at position 9 leaves it at 7.
                pumpCursor_[jobID] = std::min(entries_.order().positionInJob(*index), current);
            }
        }
    }
    events_.yield(queueevent::EntryChanged{std::move(changed)});
}

std::vector<TransferItem> TransferQueue::storedItemPage(const Uuid &jobID, std::span<const Uuid> itemIDs)
{
    try {
        return store_->loadItemPage(jobID, itemIDs);
    } catch (const std::exception &error) {
        noteIgnoredFailure(std::string("a page of the stored items could not be read: ") + error.what());
        return {}; // their entries count as unknown to the step that asked
    }
}

void TransferQueue::trimEntries()
{
    // Questions have keys of their own, so their item ids are gathered once for the lookup below.
    std::unordered_set<Uuid> asked;
    for (const auto &[id, question] : questions_)
        asked.insert(question.itemID);
    entries_.trim([&](const Uuid &itemID) {
        return running_.contains(itemID) || parkedForAnswer_.contains(itemID) ||
               parkedForService_.contains(itemID) || asked.contains(itemID);
    });
}

// A state may count in several tallies: queued is both unsettled and runnable, paused only needs
// the user, completed counts in none.
void TransferQueue::adjustTally(const Uuid &jobID, TransferState state, std::int64_t delta)
{
    Tally &tally = tallies_[jobID];
    if (isUnsettled(state))
        tally.unsettled += delta;
    if (needsUser(state))
        tally.needingUser += delta;
    if (isRunnable(state))
        tally.runnable += delta;
}

void TransferQueue::checkTransition(TransferState from, TransferState to)
{
    if (from == to || allowsTransition(from, to))
        return;
    ++illegalTransitionCount_;
    ++illegalTransitionsByEdge_[std::string(toString(from)) + "->" + std::string(toString(to))];
    IllegalTransitionLog::write(IllegalTransitionLog::message(from, to));
}

void TransferQueue::setJobState(const Uuid &jobID, TransferState state)
{
    const auto found = jobs_.find(jobID);
    // An unchanged state is neither stored nor published, which is why finishCancelIfClean writes
    // its final cancelled to the store directly.
    if (found == jobs_.end() || found->second.state == state)
        return;
    found->second.state = state;
    // A cancel is stored as under way until its partial files are gone (finishCancelIfClean).
    const bool cleaning = state == TransferState::cancelled && cancelCleanUps_.contains(jobID);
    try {
        store_->updateJobState(jobID, cleaning ? TransferState::cancelling : state);
    } catch (const std::exception &error) {
        // Memory already holds the new state; the event is published all the same.
        noteIgnoredFailure(std::string("a job's state could not be stored: ") + error.what());
    }
    events_.yield(queueevent::JobChanged{jobID, state});
}

bool TransferQueue::jobHasRunningItem(const Uuid &jobID) const
{
    // An offered run not yet started counts too, as it is already in running_.
    return std::any_of(running_.begin(), running_.end(),
                       [&](const auto &running) { return running.second.jobID == jobID; });
}

void TransferQueue::itemTaskFinished(const Uuid &jobID)
{
    const auto tally = tallies_.find(jobID);
    if (tally == tallies_.end() || entries_.order().jobItems(jobID).empty())
        return;
    if (tally->second.unsettled != 0 || jobHasRunningItem(jobID))
        return;
    // With two items completed and one failed, unsettled is 0 and needingUser 1, so the job needs
    // attention.
    setJobState(jobID,
                tally->second.needingUser < 1 ? TransferState::completed : TransferState::needsAttention);
}

void TransferQueue::pumpOtherJobs(const Uuid &jobID)
{
    // The ids are copied first, so that the loop does not walk jobs_ while pumpNow works on the
    // jobs.
    std::vector<Uuid> keys;
    keys.reserve(jobs_.size());
    for (const auto &[id, job] : jobs_)
        keys.push_back(id);
    for (const Uuid &other : keys) {
        if (other == jobID || pausedJobs_.contains(other))
            continue;
        const auto tally = tallies_.find(other);
        // pumpNow sets a job transferring before it looks for items, so a job with nothing
        // runnable is left out.
        if (tally != tallies_.end() && tally->second.runnable > 0)
            pumpNow(other);
    }
}

} // namespace corvane
