#pragma once

// The queue's items in the order they joined it, and each job's items in the same order. An item is known by
// its index in that order, which stays its own while the queue holds it: items join only at the end, and
// only those that joined last leave again (an enqueue whose store write failed takes its items back). So a
// job's list of indices is always ascending, and an item's place in it is found by bisection.
//
// What it keeps of an item: its id and its job's number (20 bytes), its index in its job's list (4) and its
// slot in the table of ids (IdPositions, 5 to 11), with no node or id copy per item in a hash map. The
// items are kept in blocks (a deque), so that a long queue never holds its list twice while it grows.
//
// Owner only, as all of the queue's state.

#include "TransferCore/IdPositions.h"
#include "TransferCore/Uuid.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

namespace corvane {

class QueueOrder {
public:
    using Index = IdPositions::Position;

    // Appends the item to the order and to its job's items, and gives its index; none, and nothing added,
    // when the item is known already. Throws std::length_error when the order holds IdPositions::maxSize.
    std::optional<Index> add(const Uuid &itemID, const Uuid &jobID);
    // Forgets the `count` items that joined last (all of them when fewer). A job left without items stays
    // known, with none.
    void forgetLast(std::size_t count);

    std::size_t size() const { return items_.size(); }
    // The item's index, or none for an unknown item.
    std::optional<Index> find(const Uuid &itemID) const;
    // The id and the job's id of the item at `index`, which must be below size(); valid until it is
    // forgotten.
    const Uuid &idAt(Index index) const { return items_[index].id; }
    const Uuid &jobAt(Index index) const { return jobs_[items_[index].job].id; }
    // The indices of the job's items in order; empty for a job without items. Valid until the next add or
    // forgetLast.
    std::span<const Index> jobItems(const Uuid &jobID) const;
    // Where the item at `index` stands among its job's items.
    std::size_t positionInJob(Index index) const;

private:
    struct Item {
        Uuid id;
        std::uint32_t job = 0; // its number in jobs_
    };
    struct Job {
        Uuid id;
        std::vector<Index> items;
    };

    std::deque<Item> items_;
    IdPositions positions_;
    std::vector<Job> jobs_;
    std::unordered_map<Uuid, std::uint32_t> jobNumbers_;
};

} // namespace corvane
