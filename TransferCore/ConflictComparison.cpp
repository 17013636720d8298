/*
 * Compares the two modification dates of a name conflict, allowing for a tolerance in seconds.
 */
#include "TransferCore/ConflictComparison.h"

namespace corvane {

ConflictComparison::Side ConflictComparison::newerSide(double toleranceSeconds) const
{
    if (!sourceModifiedAt || !targetModifiedAt)
        return Side::indistinguishable;
    const double difference = std::chrono::duration<double>(*sourceModifiedAt - *targetModifiedAt).count();
    // With a tolerance of 2, a difference of exactly 2 is still indistinguishable.
    if (difference > toleranceSeconds)
        return Side::source;
    if (difference < -toleranceSeconds)
        return Side::target;
    return Side::indistinguishable;
}

} // namespace corvane
