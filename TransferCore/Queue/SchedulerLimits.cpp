/*
 * Bounds the scheduler's limits and converts them and the lane to and from JSON. Decoding does not
 * clamp, so a caller that needs values in range calls clamped itself. Both decoders assign their
 * result last, so a throw leaves the caller's value as it was.
 */
#include "TransferCore/Queue/SchedulerLimits.h"

#include "TransferCore/JsonFields.h"

#include <algorithm>
#include <optional>

namespace corvane {

SchedulerLimits SchedulerLimits::clamped() const
{
    // With the range 1 to 8, 0 becomes 1, 12 becomes 8 and 3 stays.
    const auto clamp = [](std::int64_t value) { return std::clamp(value, allowedMinimum, allowedMaximum); };
    return {clamp(globalTransfers), clamp(transfersPerEndpoint), clamp(listingsPerEndpoint)};
}

void to_json(nlohmann::json &json, const SchedulerLimits &limits)
{
    json = {{"globalTransfers", limits.globalTransfers},
            {"transfersPerEndpoint", limits.transfersPerEndpoint},
            {"listingsPerEndpoint", limits.listingsPerEndpoint}};
}

void from_json(const nlohmann::json &json, SchedulerLimits &limits)
{
    const Json &object = requireObject(json, "SchedulerLimits");
    limits = {readRequired<std::int64_t>(object, "globalTransfers"),
              readRequired<std::int64_t>(object, "transfersPerEndpoint"),
              readRequired<std::int64_t>(object, "listingsPerEndpoint")};
}

void to_json(nlohmann::json &json, Lane lane)
{
    json = Json::object();
    json[std::string(toString(lane))] = Json::object();
}

void from_json(const nlohmann::json &json, Lane &lane)
{
    const Json &object = requireObject(json, "Lane");
    std::optional<Lane> found;
    // Goes through the known names rather than the object's keys, so an unknown key beside
    // "transfer" is ignored, while "transfer" and "listing" together throw.
    for (Lane candidate : allCases<Lane>()) {
        if (!object.contains(toString(candidate)))
            continue;
        if (found)
            throw DecodingError("Invalid number of keys found, expected one.");
        found = candidate;
    }
    if (!found)
        throw DecodingError("Invalid number of keys found, expected one.");
    requireObject(object.at(std::string(toString(*found))), toString(*found));
    lane = *found;
}

} // namespace corvane
