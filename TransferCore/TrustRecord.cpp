/*
 * Converts a trust record to and from a JSON object with four keys, passing the caller's date form
 * on to the acceptance date alone.
 */
#include "TransferCore/TrustRecord.h"

#include "TransferCore/JsonFields.h"

namespace corvane {

void to_json(nlohmann::json &json, const TrustRecord &record, DateForm form)
{
    json = Json{{"endpoint", record.endpoint},
                {"keyType", record.keyType},
                {"fingerprint", record.fingerprint},
                {"acceptedAt", dateToJson(record.acceptedAt, form)}};
}

void from_json(const nlohmann::json &json, TrustRecord &record, DateForm form)
{
    const Json &object = requireObject(json, "a trust record");
    // The fields are assigned one by one, so if a later read throws, the earlier ones are already
    // overwritten.
    record.endpoint = readRequired<Endpoint>(object, "endpoint");
    record.keyType = readRequired<std::string>(object, "keyType");
    record.fingerprint = readRequired<std::string>(object, "fingerprint");
    record.acceptedAt = readRequired<Date>(object, "acceptedAt", form);
}

} // namespace corvane
