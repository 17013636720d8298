// Runs of several small files: which of a job's items join the item a run starts on, and how the queue keeps
// them as running items of that run. Runs on the owner.

#include "TransferCore/Queue/SeveralFiles.h"
#include "TransferCore/Queue/TransferQueue.h"

namespace corvane {

std::vector<Uuid> TransferQueue::joinRun(const Uuid &jobID, std::size_t position, const Location &side)
{
    const std::span<const QueueOrder::Index> items = entries_.order().jobItems(jobID);
    const Uuid &firstID = entries_.order().idAt(items[position]);
    const auto first = entries_.find(firstID);
    std::vector<Uuid> followers;
    if (!mayRunFilesTogether(jobs_.at(jobID)) || first == entries_.end() ||
        !mayRunWithOthers(first->second, ranUnfinished_.contains(firstID)))
        return followers;
    for (std::size_t next = position + 1;
         next < items.size() && followers.size() + 1 < severalFilesCountLimit; ++next) {
        const Uuid &itemID = entries_.order().idAt(items[next]);
        const TransferState state = entries_.stateAt(items[next]);
        if (state != TransferState::queued && state != TransferState::retryScheduled)
            continue; // settled: the pass would pass it over too
        const auto found = entries_.find(itemID);
        // The job's items start in their order: the run takes none past one that cannot join it.
        if (found == entries_.end() || !mayStart(found->second) ||
            !mayRunWithOthers(found->second, ranUnfinished_.contains(itemID)) ||
            !scheduler_->admitAlong(itemID, side, found->second.item.targetPath))
            break;
        followers.push_back(itemID);
    }
    return followers;
}

void TransferQueue::registerRun(const Uuid &itemID, std::vector<Uuid> followers, const Uuid &jobID,
                                const std::stop_source &stop, bool offered)
{
    for (const Uuid &follower : followers)
        running_.emplace(follower, Running{stop, jobID, offered, false, {}});
    running_.emplace(itemID, Running{stop, jobID, offered, false, std::move(followers)});
}

std::vector<Uuid> TransferQueue::followersOf(const Uuid &itemID) const
{
    const auto running = running_.find(itemID);
    return running == running_.end() ? std::vector<Uuid>() : running->second.followers;
}

void TransferQueue::dropFollowers(const Uuid &itemID)
{
    for (const Uuid &follower : followersOf(itemID)) {
        running_.erase(follower);
        scheduler_->release(follower);
    }
}

} // namespace corvane
