#pragma once

#include <cstdint>
#include <limits>

namespace corvane {

// `lhs + rhs`, held at the largest or smallest 64-bit value instead of overflowing.
constexpr std::int64_t saturatingAdd(std::int64_t lhs, std::int64_t rhs)
{
    std::int64_t sum = 0;
    if (!__builtin_add_overflow(lhs, rhs, &sum))
        return sum;
    return rhs > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

} // namespace corvane
