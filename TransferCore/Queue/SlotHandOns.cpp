/*
 * Holds at most one offered run per job; take removes it under the lock that offer uses, so no two
 * callers get the same offer.
 */
#include "TransferCore/Queue/SlotHandOns.h"

namespace corvane {

void SlotHandOns::offer(const Uuid &jobID, Next next)
{
    std::lock_guard lock(mutex_);
    offered_.insert_or_assign(jobID, std::move(next));
}

std::optional<SlotHandOns::Next> SlotHandOns::take(const Uuid &jobID)
{
    std::lock_guard lock(mutex_);
    const auto found = offered_.find(jobID);
    if (found == offered_.end())
        return std::nullopt;
    Next next = std::move(found->second);
    offered_.erase(found);
    return next;
}

} // namespace corvane
