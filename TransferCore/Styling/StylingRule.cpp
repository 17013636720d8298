/*
 * Converts one styling rule to and from a JSON object with five fixed keys.
 */
#include "TransferCore/Styling/StylingRule.h"

#include "TransferCore/JsonFields.h"

namespace corvane {

void to_json(nlohmann::json &json, const StylingRule &rule)
{
    json = Json{{"id", rule.id},
                {"mask", rule.mask},
                {"colorName", rule.colorName},
                {"symbolName", rule.symbolName},
                {"label", rule.label}};
}

void from_json(const nlohmann::json &json, StylingRule &rule)
{
    const Json &object = requireObject(json, "a styling rule");
    // Fields are replaced one at a time, so a failure at "symbolName" leaves the identifier, mask
    // and colour already overwritten; don't use `rule` after a throw.
    rule.id = readRequired<Uuid>(object, "id");
    rule.mask = readRequired<std::string>(object, "mask");
    rule.colorName = readRequired<std::string>(object, "colorName");
    rule.symbolName = readRequired<std::string>(object, "symbolName");
    rule.label = readRequired<std::string>(object, "label");
}

} // namespace corvane
