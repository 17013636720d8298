#pragma once

#include <cstdint>
#include <optional>

#include <nlohmann/json_fwd.hpp>

#include "TransferCore/StoredDate.h"

namespace corvane::TwoWaySync {

// The state of one file on one side of a two-way synchronisation.
struct Snapshot {
    std::optional<std::int64_t> size; // absent when the listing does not give it
    std::optional<Date> modifiedAt;   // absent when the listing does not give it

    friend bool operator==(const Snapshot &, const Snapshot &) = default;
};

// Keys "size" and "modifiedAt", each written only when present.
void to_json(nlohmann::json &json, const Snapshot &snapshot);
void from_json(const nlohmann::json &json, Snapshot &snapshot);

} // namespace corvane::TwoWaySync
