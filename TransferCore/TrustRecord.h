#pragma once

#include "TransferCore/DatedJson.h"
#include "TransferCore/Endpoint.h"
#include "TransferCore/StoredDate.h"

#include <string>

namespace corvane {

// A host key the user accepted permanently.
struct TrustRecord {
    Endpoint endpoint;
    std::string keyType;     // the host-key type name as the SSH layer reports it
    std::string fingerprint; // "SHA256:" and the unpadded Base64 of the key's SHA-256 digest
    Date acceptedAt;

    friend bool operator==(const TrustRecord &, const TrustRecord &) = default;
};

// Keys "endpoint", "keyType", "fingerprint", "acceptedAt" (dates in `form`; see DatedJson.h for the default).
void to_json(nlohmann::json &json, const TrustRecord &record, DateForm form);
void from_json(const nlohmann::json &json, TrustRecord &record, DateForm form);

} // namespace corvane
