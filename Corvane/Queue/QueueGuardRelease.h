#pragma once

// How the queue model lets go of one guarded item: the executors stop expecting its target, and its guard
// goes unless a later item of the same target has taken it over. Shared by the model's files; `Guards` is
// the model's map from (destination key, target path) to a guard naming its item.

#include "TransferCore/Execution/ExpectedTargets.h"
#include "TransferCore/TransferItem.h"

#include <string>

namespace corvane {

template <typename Guards>
void releaseGuard(Guards &guards, ExpectedTargets &expectedTargets, const TransferItem &item,
                  const std::string &destinationKey)
{
    expectedTargets.forget(item.id);
    const auto guard = guards.find({destinationKey, item.targetPath});
    if (guard != guards.end() && guard->second.itemID == item.id)
        guards.erase(guard);
}

} // namespace corvane
