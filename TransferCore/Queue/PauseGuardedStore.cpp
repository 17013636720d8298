/*
 * Changes the item states of bulk saves on their way to the inner store, so that a held item's
 * cancelling or cancelled goes out as paused. The choice is made in recorded alone, one item at a
 * time under the mutex, and the lock is gone again before the inner store is called.
 */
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

std::optional<std::vector<TransferItem>> PauseGuardedStore::recordedItems(std::span<const TransferItem> items)
{
    {
        // With nothing held, the caller's span goes through uncopied. The lock must end with this
        // block, because recorded locks the same non-recursive mutex below.
        std::lock_guard lock(mutex_);
        if (held_.empty())
            return std::nullopt;
    }
    std::vector<TransferItem> recorded(items.begin(), items.end());
    for (TransferItem &item : recorded)
        item.state = this->recorded(item.id, item.state);
    return recorded;
}

void PauseGuardedStore::saveItems(std::span<const TransferItem> items)
{
    const auto changed = recordedItems(items);
    inner_->saveItems(changed ? std::span<const TransferItem>(*changed) : items);
}

void PauseGuardedStore::saveItemChunks(const ItemChunks &next, const ChunkWritten &written)
{
    inner_->saveItemChunks(
        [&] {
            // States are changed as each chunk is pulled, so a hold made between two chunks still
            // applies to the later one.
            std::vector<TransferItem> chunk = next();
            for (TransferItem &item : chunk)
                item.state = recorded(item.id, item.state);
            return chunk;
        },
        written);
}

void PauseGuardedStore::saveItemsDeferred(std::span<const TransferItem> items)
{
    const auto changed = recordedItems(items);
    inner_->saveItemsDeferred(changed ? std::span<const TransferItem>(*changed) : items);
}

} // namespace corvane
