#pragma once

// How one side of the application's work is named in a key: a saved server by its profile id (upper-case
// UUID text), this computer as "local". Sync pairs store it; the queue's routes and guards, a pane's
// arriving list and the panes' tabs use the same spelling.

#include "TransferCore/Uuid.h"

#include <optional>
#include <string>
#include <string_view>

namespace corvane {

inline constexpr std::string_view localSideKey = "local";

inline std::string sideKey(const std::optional<Uuid> &profileID)
{
    return profileID ? profileID->toString() : std::string(localSideKey);
}

} // namespace corvane
