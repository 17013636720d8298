/*
 * Keeps a set of item identifiers behind one mutex. Expecting an item twice stores it once, and
 * forgetting an unknown one does nothing.
 */
#include "TransferCore/Execution/ExpectedTargets.h"

namespace corvane {

void ExpectedTargets::expect(const Uuid &itemID)
{
    const std::lock_guard guard(lock_);
    items_.insert(itemID);
}

void ExpectedTargets::forget(const Uuid &itemID)
{
    const std::lock_guard guard(lock_);
    items_.erase(itemID);
}

bool ExpectedTargets::expectsFile(const Uuid &itemID) const
{
    const std::lock_guard guard(lock_);
    return items_.contains(itemID);
}

} // namespace corvane
