/*
 * Keeps items_, the jobs' index lists and the table of ids in step: add appends to all three, and
 * forgetLast takes the same items off again. The table reads an id by its index through a callback
 * into items_, so items_ is changed before the table is.
 */
#include "TransferCore/Queue/QueueOrder.h"

#include <algorithm>
#include <stdexcept>

namespace corvane {

std::optional<QueueOrder::Index> QueueOrder::add(const Uuid &itemID, const Uuid &jobID)
{
    if (find(itemID))
        return std::nullopt;
    if (items_.size() >= IdPositions::maxSize)
        throw std::length_error("the queue holds as many items as it can");
    const auto [number, added] = jobNumbers_.try_emplace(jobID, static_cast<std::uint32_t>(jobs_.size()));
    if (added)
        jobs_.push_back({jobID, {}});
    const auto index = static_cast<Index>(items_.size());
    items_.push_back({itemID, number->second});
    jobs_[number->second].items.push_back(index);
    positions_.put(itemID, index, [this](Index at) -> const Uuid & { return idAt(at); });
    return index;
}

void QueueOrder::forgetLast(std::size_t count)
{
    count = std::min(count, items_.size());
    if (count == 0)
        return;
    for (std::size_t left = 0; left < count; ++left) {
        // The last to join the order is the last of its job too.
        jobs_[items_.back().job].items.pop_back();
        items_.pop_back();
    }
    // The table is set for the items left, once the others are gone. Jobs keep their numbers, so
    // jobNumbers_ stays right as it is.
    positions_.assign(items_.size(), [this](Index at) -> const Uuid & { return idAt(at); });
}

std::optional<QueueOrder::Index> QueueOrder::find(const Uuid &itemID) const
{
    return positions_.find(itemID, [this](Index at) -> const Uuid & { return idAt(at); });
}

std::span<const QueueOrder::Index> QueueOrder::jobItems(const Uuid &jobID) const
{
    const auto number = jobNumbers_.find(jobID);
    if (number == jobNumbers_.end())
        return {};
    return jobs_[number->second].items;
}

std::size_t QueueOrder::positionInJob(Index index) const
{
    const std::vector<Index> &items = jobs_[items_[index].job].items;
    // In a job with the indices 2, 5 and 9, index 5 gives position 1.
    return static_cast<std::size_t>(std::ranges::lower_bound(items, index) - items.begin());
}

} // namespace corvane
