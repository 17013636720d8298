#include "TransferCore/IdPositions.h"

#include <bit>
#include <functional>
#include <utility>

namespace corvane {

void IdPositions::clear()
{
    slots_ = {};
    size_ = 0;
    shift_ = 32;
}

std::uint32_t IdPositions::hashOf(const Uuid &id)
{
    // Multiplied by 2^64 over the golden ratio, so that every bit of the hash reaches the high half.
    return static_cast<std::uint32_t>((std::hash<Uuid>{}(id)*0x9e3779b97f4a7c15ULL) >> 32);
}

std::size_t IdPositions::slotsFor(std::size_t count)
{
    std::size_t slots = minimumSlots;
    while (4 * count > 3 * slots)
        slots *= 2;
    return slots;
}

void IdPositions::layOut(std::size_t count)
{
    std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(count));
    shift_ = 32 - static_cast<unsigned>(std::countr_zero(count));
    // The ids are distinct: each goes to the first vacant slot from its home.
    for (const Slot &slot : old) {
        if (slot.position == vacant)
            continue;
        std::size_t at = home(slot.hash);
        while (slots_[at].position != vacant)
            at = next(at);
        slots_[at] = slot;
    }
}

} // namespace corvane
