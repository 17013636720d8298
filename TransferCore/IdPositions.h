#pragma once

// Where each id stands in a list of ids kept elsewhere (the queue's order of items, the queue model's rows),
// for lists of hundreds of thousands of ids. A hash map from id to position costs about 60 bytes an id (a
// node holding a copy of the id, and its bucket); this table keeps only 4-byte slots, at most three quarters
// full and probed in line: about 5 to 11 bytes an id. A table of 2^k slots finds a slot's home by the k high
// bits of the id's hash; a slot holds the position in its k low bits (positions stay below three quarters
// of 2^k) and the hash's other bits above them, so that a probe compares the list's id at a position only
// where those bits agree. The ids stay in the list, read through the `idAt(position)` each call is given;
// the table reads them again to lay itself out anew as it grows.
//
// The list decides the positions: the table is told of each id placed (put), and laid out anew (assign) when
// the list loses ids or they change places. A list holds fewer than maxSize ids. Not thread-safe.

#include "TransferCore/Uuid.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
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
            const Slot slot = slots_[at];
            if (slot == vacant)
                return std::nullopt;
            if (agrees(slot, hash) && idAt(positionOf(slot)) == id)
                return positionOf(slot);
        }
    }

    // Records that `id` stands at `position`, in place of where the table had it before.
    template <typename IdAt> void put(const Uuid &id, Position position, const IdAt &idAt)
    {
        // Every position stays below three quarters of the slots, so that no slot in use is all ones.
        const std::size_t needed = std::max<std::size_t>(size_ + 1, std::size_t{position} + 1);
        if (4 * needed > 3 * slots_.size())
            layOut(std::max(slotsFor(needed), 2 * slots_.size()), idAt);
        const std::uint32_t hash = hashOf(id);
        for (std::size_t at = home(hash);; at = next(at)) {
            Slot &slot = slots_[at];
            if (slot == vacant) {
                slot = slotOf(hash, position);
                ++size_;
                return;
            }
            if (agrees(slot, hash) && idAt(positionOf(slot)) == id) {
                slot = slotOf(hash, position);
                return;
            }
        }
    }

    // Forgets every position, then puts the list's ids at positions 0 to count - 1 (of an id listed twice,
    // the later position stays).
    template <typename IdAt> void assign(std::size_t count, const IdAt &idAt)
    {
        clear();
        layOut(slotsFor(count), idAt);
        for (std::size_t position = 0; position < count; ++position)
            put(idAt(static_cast<Position>(position)), static_cast<Position>(position), idAt);
    }

    // Makes room for `count` ids at once, so that a list known to grow that far is not laid out again (and
    // held twice meanwhile) on the way.
    template <typename IdAt> void reserve(std::size_t count, const IdAt &idAt)
    {
        if (const std::size_t wanted = slotsFor(count); wanted > slots_.size())
            layOut(wanted, idAt);
    }

    void clear();
    // The number of ids the table holds.
    std::size_t size() const { return size_; }

private:
    using Slot = std::uint32_t;
    // Never a slot in use: its position's bits are never all ones (see put).
    static constexpr Slot vacant = std::numeric_limits<Slot>::max();
    static constexpr std::size_t minimumSlots = 16;

    static std::uint32_t hashOf(const Uuid &id);
    // The fewest slots (a power of two) that hold `count` ids at most three quarters full.
    static std::size_t slotsFor(std::size_t count);
    // The slot a hash is looked for first: its highest bits.
    std::size_t home(std::uint32_t hash) const { return bits_ == 0 ? 0 : hash >> (32 - bits_); }
    std::size_t next(std::size_t at) const { return (at + 1) & (slots_.size() - 1); }
    Position positionOf(Slot slot) const { return slot & positionMask(); }
    // Whether the slot's bits above its position are the hash's below its home.
    bool agrees(Slot slot, std::uint32_t hash) const { return (slot ^ slotOf(hash, 0)) <= positionMask(); }
    Slot slotOf(std::uint32_t hash, Position position) const
    {
        return static_cast<Slot>(std::uint64_t{hash} << bits_) | position;
    }
    std::uint32_t positionMask() const { return static_cast<std::uint32_t>((std::uint64_t{1} << bits_) - 1); }
    // Moves every position into `count` slots (a power of two, more than it holds).
    template <typename IdAt> void layOut(std::size_t count, const IdAt &idAt)
    {
        std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(count, vacant));
        const std::uint32_t oldMask = positionMask();
        bits_ = static_cast<unsigned>(std::countr_zero(count));
        // The ids are distinct: each goes to the first vacant slot from its home.
        for (const Slot slot : old) {
            if (slot == vacant)
                continue;
            const Position position = slot & oldMask;
            const std::uint32_t hash = hashOf(idAt(position));
            std::size_t at = home(hash);
            while (slots_[at] != vacant)
                at = next(at);
            slots_[at] = slotOf(hash, position);
        }
    }

    std::vector<Slot> slots_;
    std::size_t size_ = 0;
    unsigned bits_ = 0; // the number of bits of a slot's number
};

} // namespace corvane
