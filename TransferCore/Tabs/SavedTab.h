#pragma once

#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "TransferCore/Tabs/TabLock.h"
#include "TransferCore/Uuid.h"

namespace corvane {

// One tab as a named tab layout stores it.
struct SavedTab {
    std::string location; // the folder the tab reopens at
    TabLock lock = TabLock::unlocked;
    std::optional<Uuid> profileID; // the server profile the tab showed; absent for a tab on this computer

    friend bool operator==(const SavedTab &, const SavedTab &) = default;
};

// Keys "location", "lock" and "profileID" (left out when absent; missing or null reads as absent; text that
// is no identifier fails).
void to_json(nlohmann::json &json, const SavedTab &tab);
void from_json(const nlohmann::json &json, SavedTab &tab);

} // namespace corvane
