/*
 * Writes the side of a location as a JSON object with one key, and tells the side on reading by
 * which of the two keys is present.
 */
#include "TransferCore/Location.h"

#include "TransferCore/JsonFields.h"

namespace corvane {
namespace {

constexpr std::string_view thisMachineKey = "thisMachine";
constexpr std::string_view serverKey = "server";

} // namespace

void to_json(nlohmann::json &json, const Location &location)
{
    json = Json::object();
    if (location.server)
        json[std::string(serverKey)] = *location.server;
    else
        json[std::string(thisMachineKey)] = Json::object();
}

void from_json(const nlohmann::json &json, Location &location)
{
    const Json &object = requireObject(json, "Location");
    const bool onThisMachine = object.contains(thisMachineKey);
    // Equal flags mean both keys or neither, and both are refused. Further keys are ignored, and
    // so is the value under "thisMachine".
    if (onThisMachine == object.contains(serverKey))
        throw DecodingError("Invalid number of keys found, expected one.");
    location = onThisMachine ? Location::thisMachine()
                             : Location::onServer(readRequired<Endpoint>(object, serverKey));
}

} // namespace corvane
