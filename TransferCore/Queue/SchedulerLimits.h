#pragma once

#include "TransferCore/EnumText.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>

namespace corvane {

// How many operations a transfer scheduler lets run at once. The application builds its schedulers with 4, 2
// and 2; the scheduler stores whatever it is given (see clamped).
struct SchedulerLimits {
    std::int64_t globalTransfers = 4;      // transfer-lane slots over all endpoints
    std::int64_t transfersPerEndpoint = 2; // transfer-lane slots for one endpoint
    std::int64_t listingsPerEndpoint = 2;  // listing-lane slots for one endpoint

    static constexpr std::int64_t allowedMinimum = 1;
    static constexpr std::int64_t allowedMaximum = 8;

    // A copy with each value brought into allowedMinimum..allowedMaximum. Pure.
    SchedulerLimits clamped() const;

    friend bool operator==(const SchedulerLimits &, const SchedulerLimits &) = default;
};

// Keys "globalTransfers", "transfersPerEndpoint", "listingsPerEndpoint", integers, all required.
void to_json(nlohmann::json &json, const SchedulerLimits &limits);
void from_json(const nlohmann::json &json, SchedulerLimits &limits);

// The kind of work a slot is held for: a file transfer or a folder listing. Each has its own per-endpoint
// place; only transfers count against the total.
enum class Lane { transfer, listing };

template <> struct EnumNames<Lane> {
    static constexpr std::string_view typeName = "Lane";
    static constexpr std::array<std::string_view, 2> names{"transfer", "listing"};
};

// An object with the case name as its one key and an empty object as its value: {"transfer":{}}. Decoding
// looks only at keys that name a case; unless exactly one does (its value an object), it throws DecodingError
// "Invalid number of keys found, expected one.".
void to_json(nlohmann::json &json, Lane lane);
void from_json(const nlohmann::json &json, Lane &lane);

} // namespace corvane
