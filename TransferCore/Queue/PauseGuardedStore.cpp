#include "TransferCore/Queue/PauseGuardedStore.h"

#include <vector>

namespace corvane {

void PauseGuardedStore::hold(const Uuid &itemID)
{
    std::lock_guard lock(mutex_);
    held_.insert(itemID);
}

void PauseGuardedStore::release(const Uuid &itemID)
{
    std::lock_guard lock(mutex_);
    held_.erase(itemID);
}

TransferState PauseGuardedStore::recorded(const Uuid &itemID, TransferState state)
{
    if (state != TransferState::cancelling && state != TransferState::cancelled)
        return state;
    std::lock_guard lock(mutex_);
    return held_.contains(itemID) ? TransferState::paused : state;
}

void PauseGuardedStore::saveItems(std::span<const TransferItem> items)
{
    bool anyHeld = false;
    {
        std::lock_guard lock(mutex_);
        anyHeld = !held_.empty();
    }
    if (!anyHeld) {
        inner_->saveItems(items);
        return;
    }
    std::vector<TransferItem> recordedItems(items.begin(), items.end());
    for (TransferItem &item : recordedItems)
        item.state = recorded(item.id, item.state);
    inner_->saveItems(recordedItems);
}

} // namespace corvane
