/*
 * Converts a two-sided tab layout to and from JSON, each side as an array of saved tabs, and works
 * out which server profiles a layout refers to that no longer exist.
 */
#include "TransferCore/Tabs/TabSet.h"

#include <algorithm>

#include "TransferCore/JsonFields.h"

namespace corvane {

std::vector<Uuid> TabSet::missingProfileIDs(const std::unordered_set<Uuid> &existing) const
{
    std::vector<Uuid> missing;
    for (const auto *side : {&left, &right})
        for (const SavedTab &tab : *side)
            if (tab.profileID && !existing.contains(*tab.profileID))
                missing.push_back(*tab.profileID);
    // The bytes in order compare as their upper-case hexadecimal text does.
    std::sort(missing.begin(), missing.end());
    // unique drops only neighbouring repeats, so it relies on the sort: B, A, B becomes A, B, B
    // and then A, B.
    missing.erase(std::unique(missing.begin(), missing.end()), missing.end());
    return missing;
}

void to_json(nlohmann::json &json, const TabSet &set)
{
    json = Json::object();
    json["name"] = set.name;
    json["left"] = set.left;
    json["right"] = set.right;
}

void from_json(const nlohmann::json &json, TabSet &set)
{
    const Json &object = requireObject(json, "TabSet");
    set.name = readRequired<std::string>(object, "name");
    set.left = readRequired<std::vector<SavedTab>>(object, "left");
    set.right = readRequired<std::vector<SavedTab>>(object, "right");
}

} // namespace corvane
