/*
 * Converts a credential reference to a one-key JSON object and back; reading supplies no default
 * of its own for the key.
 */
#include "TransferCore/CredentialRef.h"

#include "TransferCore/JsonFields.h"

namespace corvane {

void to_json(nlohmann::json &json, const CredentialRef &ref)
{
    json = Json{{"rawValue", ref.rawValue}};
}

void from_json(const nlohmann::json &json, CredentialRef &ref)
{
    ref.rawValue = readRequired<std::string>(requireObject(json, "a credential reference"), "rawValue");
}

} // namespace corvane
