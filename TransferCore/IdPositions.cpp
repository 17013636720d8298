#include "TransferCore/IdPositions.h"

#include <functional>

namespace corvane {

void IdPositions::clear()
{
    slots_ = {};
    size_ = 0;
    bits_ = 0;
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

} // namespace corvane
