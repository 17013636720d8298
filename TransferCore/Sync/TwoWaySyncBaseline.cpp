/*
 * Stores a baseline entry as a JSON object with one snapshot for each side, reads it back with
 * both required, and can exchange the sides of a whole baseline.
 */
#include "TransferCore/Sync/TwoWaySyncBaseline.h"

#include <utility>

#include "TransferCore/JsonFields.h"

namespace corvane::TwoWaySync {

void to_json(nlohmann::json &json, const BaselineEntry &entry)
{
    json = Json::object();
    json["left"] = entry.left;
    json["right"] = entry.right;
}

void from_json(const nlohmann::json &json, BaselineEntry &entry)
{
    const Json &object = requireObject(json, "BaselineEntry");
    entry.left = readRequired<Snapshot>(object, "left");
    entry.right = readRequired<Snapshot>(object, "right");
}

// Works on its own copy, so the caller's baseline stays as it was; swapping twice gives the
// original back.
Baseline swappedBaseline(Baseline baseline, bool swapped)
{
    if (swapped)
        for (auto &[path, entry] : baseline)
            std::swap(entry.left, entry.right);
    return baseline;
}

} // namespace corvane::TwoWaySync
