#pragma once

#include <cmath>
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

// `value` truncated toward zero, held at the largest or smallest 64-bit value where it does not fit; NaN is
// 0.
inline std::int64_t saturatingInteger(double value)
{
    if (std::isnan(value))
        return 0;
    // 2^63 is exactly representable; anything at or above it saturates.
    constexpr double limit = 9223372036854775808.0;
    if (value >= limit)
        return std::numeric_limits<std::int64_t>::max();
    if (value < -limit)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

} // namespace corvane
