#pragma once

// Where each id stands in a list of ids kept elsewhere (the queue's order of items, the queue model's rows),
// for lists of hundreds of thousands of ids. A hash map from id to position costs about 60 bytes an id (a
// node holding a copy of the id, and its bucket); this table keeps only 8-byte slots, each a position and
// half of its id's hash, at most three quarters full and probed in line: about 11 to 21 bytes an id. The ids
// stay in the list: a lookup compares the list's id at a position only where the hashes agree, through the
// `idAt(position)` it is given.
//
// The list decides the positions: the table is told of each id placed (put), and laid out anew (assign) when
// the list loses ids or they change places. A list holds fewer than maxSize ids. Not thread-safe.

#include "TransferCore/Uuid.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace corvane {

class IdPositions {
public:
    using Position = std::uint32_t;
    // More ids than a table holds (three quarters of the 2^32 slots its hashes can tell apart).
    static constexpr std::size_t maxSize = std::size_t{3} << 30;

    // Where `id` stands, or none.
    template <typename IdAt> std::optional<Position> find(const Uuid &id, const IdAt &idAt) const
    {
        if (slots_.empty())
            return std::nullopt;
        const std::uint32_t hash = hashOf(id);
        for (std::size_t at = home(hash);; at = next(at)) {
            const Slot &slot = slots_[at];
            if (slot.position == vacant)
                return std::nullopt;
            if (slot.hash == hash && idAt(slot.position) == id)
                return slot.position;
        }
    }

    // Records that `id` stands at `position`, in place of where the table had it before.
    template <typename IdAt> void put(const Uuid &id, Position position, const IdAt &idAt)
    {
        if (4 * (size_ + 1) > 3 * slots_.size())
            layOut(std::max<std::size_t>(minimumSlots, 2 * slots_.size()));
        const std::uint32_t hash = hashOf(id);
        for (std::size_t at = home(hash);; at = next(at)) {
            Slot &slot = slots_[at];
            if (slot.position == vacant) {
                slot = {position, hash};
                ++size_;
                return;
            }
            if (slot.hash == hash && idAt(slot.position) == id) {
                slot.position = position;
                return;
            }
        }
    }

    // Forgets every position, then puts the list's ids at positions 0 to count - 1 (of an id listed twice,
    // the later position stays).
    template <typename IdAt> void assign(std::size_t count, const IdAt &idAt)
    {
        clear();
        layOut(slotsFor(count));
        for (std::size_t position = 0; position < count; ++position)
            put(idAt(static_cast<Position>(position)), static_cast<Position>(position), idAt);
    }

    void clear();
    // The number of ids the table holds.
    std::size_t size() const { return size_; }

private:
    struct Slot {
        Position position = vacant;
        std::uint32_t hash = 0; // the high half of the id's mixed hash
    };
    static constexpr Position vacant = std::numeric_limits<Position>::max();
    static constexpr std::size_t minimumSlots = 16;

    static std::uint32_t hashOf(const Uuid &id);
    // The fewest slots (a power of two) that hold `count` ids at most three quarters full.
    static std::size_t slotsFor(std::size_t count);
    // The slot a hash is looked for first: its highest bits.
    std::size_t home(std::uint32_t hash) const { return shift_ == 32 ? 0 : hash >> shift_; }
    std::size_t next(std::size_t at) const { return (at + 1) & (slots_.size() - 1); }
    // Moves every position into `count` slots (a power of two, more than it holds).
    void layOut(std::size_t count);

    std::vector<Slot> slots_;
    std::size_t size_ = 0;
    unsigned shift_ = 32; // 32 less the number of bits of a slot's number
};

} // namespace corvane
