/*
 * Stores a Snapshot as a JSON object and reads it back, an absent value being an absent key.
 */
#include "TransferCore/Sync/TwoWaySyncSnapshot.h"

#include "TransferCore/JsonFields.h"

namespace corvane::TwoWaySync {

void to_json(nlohmann::json &json, const Snapshot &snapshot)
{
    // A snapshot with neither value becomes {} instead of null.
    json = Json::object();
    writeOptional(json, "size", snapshot.size);
    writeOptional(json, "modifiedAt", snapshot.modifiedAt);
}

void from_json(const nlohmann::json &json, Snapshot &snapshot)
{
    const Json &object = requireObject(json, "Snapshot");
    snapshot.size = readOptional<std::int64_t>(object, "size");
    snapshot.modifiedAt = readOptional<Date>(object, "modifiedAt");
}

} // namespace corvane::TwoWaySync
