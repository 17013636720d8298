// The admission pass over one job: its items in enqueue order from the job's cursor, each one that may run
// now asked of the scheduler, each admitted one started on a worker thread with the job's next item offered
// to follow it. Runs on the owner, except the hand-on of a freed slot, which runs on the run's thread.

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

std::function<void(std::stop_token)> TransferQueue::runOf(const Uuid &itemID, const Uuid &jobID)
{
    const TransferJob &job = jobs_.at(jobID);
    const ConflictPolicy policy = policyFor(itemID, jobID);
    const QueueEntry &entry = entries_.at(itemID);
    TransferItem item = entry.item;
    // The job's listing serves the item's first run only.
    if (entry.state != TransferState::queued || ranUnfinished_.contains(itemID))
        item.listed.reset();
    return [this, item = std::move(item), policy, operation = job.operation, direction = job.direction,
            itemID, jobID](std::stop_token token) {
        const TransferOutcome outcome = executor_.execute(item, policy, operation, direction, token);
        const NetworkAvailability network = networkAfter(outcome); // asked now, on this thread
        post([this, itemID, outcome, jobID, network, policy] {
            runItem(itemID, outcome, jobID, network, policy);
        });
    };
}

bool TransferQueue::startItem(const Uuid &itemID, const Uuid &jobID)
{
    std::stop_source stop;
    try {
        tasks_.start("app.corvane.queue.item", stop, runOf(itemID, jobID));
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
        handOns_.offer(jobID, SlotHandOns::Next{itemID, admittedUnder(jobs_.at(jobID)),
                                                found->second.item.targetPath, stop, runOf(itemID, jobID)});
        running_.emplace(itemID, Running{stop, jobID, true});
        return;
    }
}

bool TransferQueue::takeBackOffer(const Uuid &jobID)
{
    const std::optional<SlotHandOns::Next> offered = handOns_.take(jobID);
    if (!offered)
        return false; // none, or started: the owner hears of it next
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
            running_.erase(running);
            store_->release(startedID); // held by a pause meanwhile: no run records anything for it
            updateEntry(startedID, [](QueueEntry &entry) {
                if (entry.state == TransferState::transferring)
                    entry.state = TransferState::queued;
            });
            pumpAfterRun(jobID);
        });
    }
}

void TransferQueue::dataWritten(const Uuid &itemID, const HandOn &handOn)
{
    if (handOn.notAdmitted)
        running_.erase(*handOn.notAdmitted); // taken, but another job's item had the slot
    if (closing_)
        return; // a run started here was stopped by the close, which counted it as running
    std::optional<Uuid> jobID;
    if (const auto running = running_.find(itemID); running != running_.end()) {
        running->second.dataWritten = true;
        jobID = running->second.jobID;
    }
    if (const auto started = handOn.started ? running_.find(*handOn.started) : running_.end();
        started != running_.end()) {
        started->second.offered = false;
        jobID = started->second.jobID;
        // A pause or cancellation that came first has set the entry already, and stopped the run.
        const auto found = entries_.find(*handOn.started);
        if (found != entries_.end() && isRunnable(found->second.state))
            updateEntry(*handOn.started, [](QueueEntry &entry) {
                entry.state = TransferState::transferring;
                entry.detail.reset();
            });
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
