/*
 * Answers what a back-end can do from a sparse map, and stores that map as one flat list in which
 * each capability is followed by its support.
 */
#include "TransferCore/Capabilities.h"

#include "TransferCore/JsonFields.h"

namespace corvane {

bool Capabilities::supports(Capability capability) const
{
    return isSupported(support(capability));
}

Support Capabilities::support(Capability capability) const
{
    const auto found = values.find(capability);
    return found == values.end() ? Support::unknown : found->second;
}

void to_json(nlohmann::json &json, const Capabilities &capabilities)
{
    Json flat = Json::array();
    for (const auto &[capability, support] : capabilities.values) {
        flat.push_back(capability);
        flat.push_back(support);
    }
    json = Json{{"values", flat}};
}

void from_json(const nlohmann::json &json, Capabilities &capabilities)
{
    const auto flat = readRequired<std::vector<std::string>>(requireObject(json, "capabilities"), "values");
    // An even count is what lets the loop below read flat[i + 1] without running past the end.
    if (flat.size() % 2 != 0)
        throw DecodingError("capabilities list a capability without its support");
    capabilities.values.clear();
    // A capability listed twice keeps its last support: list, supported, list, unknown ends as
    // unknown.
    for (std::size_t i = 0; i < flat.size(); i += 2)
        capabilities.values[parseEnumOrThrow<Capability>(flat[i])] = parseEnumOrThrow<Support>(flat[i + 1]);
}

} // namespace corvane
