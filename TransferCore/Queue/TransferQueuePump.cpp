// The admission pass over one job: its items in enqueue order from the job's cursor, each one that may run
// now asked of the scheduler, each admitted one started on a worker thread with the job's next item offered
// to follow it. Runs on the owner, except the hand-on of a freed slot, which runs on the run's thread.

#include "TransferCore/Queue/SeveralFiles.h"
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

// Where the scheduler counts the job's runs: its server, or this machine when it talks to none.
Location admittedUnder(const TransferJob &job)
{
    return job.serverSide().location.side();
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
    const std::span<const QueueOrder::Index> items = entries_.order().jobItems(jobID);
    if (items.empty()) {
        itemTaskFinished(jobID);
        return;
    }
    for (std::size_t position = firstRunnable(jobID, items); position < items.size(); ++position) {
        const Uuid itemID = entries_.order().idAt(items[position]);
        const auto found = entries_.find(itemID);
        // An offer a run took already was started (or refused) on that run's thread, and the owner hears of
        // it next: the job's later items wait for what follows it (the pass after its start or refusal), so
        // that none is started and published ahead of it.
        const auto offered = running_.find(itemID);
        if (offered != running_.end() && offered->second.offered && !takeBackOffer(jobID))
            break;
        if (found == entries_.end() || !mayStart(found->second))
            continue;
        const Location side = admittedUnder(jobs_.at(jobID));
        const Admission admission =
            scheduler_->admit(itemID, side, Lane::transfer, found->second.item.targetPath);
        if (admission.isAdmitted()) {
            if (!startItem(itemID, jobID, position, side))
                scheduler_->release(itemID);
            continue;
        }
        const RefusalText refusal = refusalText(admission.refusal->kind);
        if (found->second.detail != refusal.detail)
            updateEntry(itemID, [&](QueueEntry &entry) { entry.detail = refusal.detail; });
        if (refusal.endsPass)
            break;
    }
    // Offered only now, so that the pass admits the job's items in order.
    offerNext(jobID);
    itemTaskFinished(jobID);
}

bool TransferQueue::mayStart(const QueueEntry &entry) const
{
    const Uuid &itemID = entry.item.id;
    if (!isRunnable(entry.state) || running_.contains(itemID) || parkedForAnswer_.contains(itemID) ||
        waitsForService())
        return false;
    if (entry.state == TransferState::retryScheduled) {
        const auto notBefore = retryNotBefore_.find(itemID);
        if (notBefore != retryNotBefore_.end() && notBefore->second > clock_->now())
            return false;
    }
    return true;
}

ConflictPolicy TransferQueue::policyFor(const Uuid &itemID, const Uuid &jobID) const
{
    if (const auto chosen = itemPolicyOverride_.find(itemID); chosen != itemPolicyOverride_.end())
        return chosen->second;
    if (const auto forJob = jobPolicyOverride_.find(jobID); forJob != jobPolicyOverride_.end())
        return forJob->second;
    return jobs_.at(jobID).conflictPolicy;
}

std::function<void(std::stop_token)>
TransferQueue::runOf(const Uuid &itemID, const std::vector<Uuid> &followers, const Uuid &jobID)
{
    const TransferJob &job = jobs_.at(jobID);
    std::vector<TransferExecutor::SeveralItem> items;
    for (const Uuid &runID : itemsOfRun(itemID, followers)) {
        const QueueEntry &entry = entries_.at(runID);
        TransferItem item = entry.item;
        // The job's listing serves the item's first run only.
        if (entry.state != TransferState::queued || ranUnfinished_.contains(runID))
            item.listed.reset();
        items.push_back({std::move(item), policyFor(runID, jobID)});
    }
    return [this, items = std::move(items), operation = job.operation, direction = job.direction(),
            jobID](std::stop_token token) {
        std::vector<TransferOutcome> outcomes;
        if (items.size() == 1)
            outcomes.push_back(
                executor_.execute(items.front().item, items.front().policy, operation, direction, token));
        else
            outcomes = executor_.executeSeveral(items, operation, direction, token);
        std::vector<NetworkAvailability> networks;
        for (const TransferOutcome &outcome : outcomes)
            networks.push_back(networkAfter(outcome)); // asked now, on this thread
        post([this, items, outcomes = std::move(outcomes), networks = std::move(networks), jobID] {
            runEnded(items, outcomes, networks, jobID);
        });
    };
}

void TransferQueue::runEnded(std::span<const TransferExecutor::SeveralItem> items,
                             std::span<const TransferOutcome> outcomes,
                             std::span<const NetworkAvailability> networks, const Uuid &jobID)
{
    // One pass after the whole run: a pass after each of its items would take back the job's offered run
    // and offer it again as often as the run had items.
    heldPump_ = HeldPump::holding;
    for (std::size_t index = 1; index <= items.size(); ++index) {
        const std::size_t ended = index % items.size(); // the first item last: the slot is its
        runItem(items[ended].item.id, outcomes[ended], jobID, networks[ended], items[ended].policy);
    }
    const bool asked = heldPump_ == HeldPump::asked;
    heldPump_ = HeldPump::none;
    if (asked)
        pumpAfterRun(jobID);
}

bool TransferQueue::startItem(const Uuid &itemID, const Uuid &jobID, std::size_t position,
                              const Location &side)
{
    std::stop_source stop;
    std::vector<Uuid> followers = joinRun(jobID, position, side);
    try {
        tasks_.start("app.corvane.queue.item", stop, runOf(itemID, followers, jobID));
    } catch (const std::system_error &error) {
        for (const Uuid &follower : followers)
            scheduler_->release(follower);
        noteIgnoredFailure(std::string("no thread could be started for an item: ") + error.what());
        return false;
    }
    const std::vector<Uuid> runIDs = itemsOfRun(itemID, followers);
    registerRun(itemID, std::move(followers), jobID, stop, false);
    for (const Uuid &runID : runIDs)
        updateEntry(runID, [](QueueEntry &entry) {
            entry.state = TransferState::transferring;
            entry.detail.reset();
        });
    return true;
}

std::size_t TransferQueue::firstRunnable(const Uuid &jobID, std::span<const QueueOrder::Index> items)
{
    std::size_t &position = pumpCursor_[jobID];
    // By its state alone: a settled item is not read in from the store.
    while (position < items.size() && !isRunnable(entries_.stateAt(items[position])))
        ++position;
    return position;
}

void TransferQueue::offerNext(const Uuid &jobID)
{
    if (closing_ || pausedJobs_.contains(jobID))
        return;
    bool takerLeft = false;
    for (const auto &[itemID, running] : running_) {
        if (running.jobID != jobID)
            continue;
        if (running.offered)
            return;
        takerLeft = takerLeft || !running.dataWritten;
    }
    const std::span<const QueueOrder::Index> items = entries_.order().jobItems(jobID);
    if (!takerLeft || items.empty())
        return;
    for (std::size_t position = firstRunnable(jobID, items); position < items.size(); ++position) {
        const Uuid &itemID = entries_.order().idAt(items[position]);
        const auto found = entries_.find(itemID);
        if (found == entries_.end() || !mayStart(found->second))
            continue;
        std::stop_source stop;
        const Location side = admittedUnder(jobs_.at(jobID));
        std::vector<Uuid> followers = joinRun(jobID, position, side);
        handOns_.offer(jobID, SlotHandOns::Next{itemID, side, found->second.item.targetPath, stop,
                                                runOf(itemID, followers, jobID)});
        registerRun(itemID, std::move(followers), jobID, stop, true);
        return;
    }
}

bool TransferQueue::takeBackOffer(const Uuid &jobID)
{
    const std::optional<SlotHandOns::Next> offered = handOns_.take(jobID);
    if (!offered)
        return false; // none, or started: the owner hears of it next
    dropFollowers(offered->itemID);
    running_.erase(offered->itemID);
    return true;
}

void TransferQueue::takeBackOffers(const std::optional<Uuid> &jobID)
{
    std::vector<Uuid> offering;
    for (const auto &[itemID, running] : running_)
        if (running.offered && (!jobID || running.jobID == *jobID))
            offering.push_back(running.jobID);
    for (const Uuid &offeringJob : offering)
        takeBackOffer(offeringJob);
}

void TransferQueue::handOnSlot(const Uuid &itemID, const Uuid &jobID)
{
    // While the destination makes the file durable and moves it into place, the next file's bytes move.
    HandOn handOn;
    handOn.finishing = scheduler_->moveToFinishing(itemID);
    std::optional<SlotHandOns::Next> next;
    if (handOn.finishing)
        next = handOns_.take(jobID);
    if (next && !scheduler_->admit(next->itemID, next->side, Lane::transfer, next->targetPath).isAdmitted()) {
        handOn.notAdmitted = next->itemID;
        next.reset();
    }
    if (next)
        handOn.started = next->itemID;
    // Told before the run starts, so that the owner has the item running before its run can end.
    post([this, itemID, handOn] { dataWritten(itemID, handOn); });
    if (!next)
        return;
    try {
        tasks_.start("app.corvane.queue.item", next->stop, std::move(next->work));
    } catch (const std::system_error &error) {
        post([this, startedID = next->itemID, text = std::string(error.what())] {
            noteIgnoredFailure("no thread could be started for an item: " + text);
            scheduler_->release(startedID);
            const auto running = running_.find(startedID);
            if (running == running_.end())
                return;
            const Uuid jobID = running->second.jobID;
            for (const Uuid &runID : itemsOfRun(startedID, followersOf(startedID))) {
                scheduler_->release(runID);
                running_.erase(runID);
                store_->release(runID); // held by a pause meanwhile: no run records anything for it
                updateEntry(runID, [](QueueEntry &entry) {
                    if (entry.state == TransferState::transferring)
                        entry.state = TransferState::queued;
                });
            }
            pumpAfterRun(jobID);
        });
    }
}

void TransferQueue::dataWritten(const Uuid &itemID, const HandOn &handOn)
{
    if (handOn.notAdmitted) { // taken, but another job's item had the slot
        dropFollowers(*handOn.notAdmitted);
        running_.erase(*handOn.notAdmitted);
    }
    if (closing_)
        return; // a run started here was stopped by the close, which counted it as running
    std::optional<Uuid> jobID;
    if (const auto running = running_.find(itemID); running != running_.end()) {
        jobID = running->second.jobID;
        for (const Uuid &runID : itemsOfRun(itemID, running->second.followers))
            if (const auto ran = running_.find(runID); ran != running_.end())
                ran->second.dataWritten = true;
    }
    if (const auto started = handOn.started ? running_.find(*handOn.started) : running_.end();
        started != running_.end()) {
        jobID = started->second.jobID;
        for (const Uuid &runID : itemsOfRun(*handOn.started, started->second.followers)) {
            if (const auto ran = running_.find(runID); ran != running_.end())
                ran->second.offered = false;
            // A pause or cancellation that came first has set the entry already, and stopped the run.
            const auto found = entries_.find(runID);
            if (found != entries_.end() && isRunnable(found->second.state))
                updateEntry(runID, [](QueueEntry &entry) {
                    entry.state = TransferState::transferring;
                    entry.detail.reset();
                });
        }
    }
    if (!jobID || !handOn.finishing)
        return; // the run has ended or was stopped, or its slot is held still
    if (handOn.started)
        pumpNow(*jobID); // another of the job's runs may have freed a slot while this offer was out
    else
        pumpAfterRun(*jobID); // its slot is free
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
