#pragma once

#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "TransferCore/Uuid.h"

namespace corvane {

// A favourite folder of one saved server, optionally paired with a folder on this computer. `id` and
// `profileID` are fixed when the record is made.
struct FavoritePath {
    Uuid id;
    Uuid profileID;         // the server profile that holds the folder
    std::string label;      // shown in menus and lists
    std::string remotePath; // the folder on the server
    std::optional<std::string> localPath;

    friend bool operator==(const FavoritePath &, const FavoritePath &) = default;
};

// Keys "id", "profileID", "label", "remotePath" and "localPath" (left out when absent; missing or null reads
// as absent).
void to_json(nlohmann::json &json, const FavoritePath &favorite);
void from_json(const nlohmann::json &json, FavoritePath &favorite);

} // namespace corvane
