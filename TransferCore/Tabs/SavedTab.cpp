/*
 * Converts a saved tab to and from a JSON object, with the lock and profile identifier going
 * through their own types' conversions.
 */
#include "TransferCore/Tabs/SavedTab.h"

#include "TransferCore/JsonFields.h"

namespace corvane {

void to_json(nlohmann::json &json, const SavedTab &tab)
{
    json = Json::object();
    json["location"] = tab.location;
    json["lock"] = tab.lock;
    writeOptional(json, "profileID", tab.profileID);
}

void from_json(const nlohmann::json &json, SavedTab &tab)
{
    const Json &object = requireObject(json, "SavedTab");
    tab.location = readRequired<std::string>(object, "location");
    tab.lock = readRequired<TabLock>(object, "lock");
    // Assigned even when absent, so an identifier the tab already held is cleared.
    tab.profileID = readOptional<Uuid>(object, "profileID");
}

} // namespace corvane
