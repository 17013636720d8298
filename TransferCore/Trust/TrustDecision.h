#pragma once

#include "TransferCore/TrustRecord.h"

#include <string>
#include <variant>

namespace corvane {

// How a presented host key compares with the one accepted earlier for the endpoint.
struct TrustDecision {
    // The presented key is the accepted one; `record` is the stored record.
    struct Trusted {
        TrustRecord record;
        friend bool operator==(const Trusted &, const Trusted &) = default;
    };
    // Nothing is stored for the endpoint; the presented key.
    struct UnknownHost {
        std::string fingerprint;
        std::string keyType;
        friend bool operator==(const UnknownHost &, const UnknownHost &) = default;
    };
    // A key is stored, and the presented one differs from it.
    struct Changed {
        TrustRecord previous;
        std::string fingerprint;
        std::string keyType;
        friend bool operator==(const Changed &, const Changed &) = default;
    };

    std::variant<Trusted, UnknownHost, Changed> value;

    bool isTrusted() const { return std::holds_alternative<Trusted>(value); }

    friend bool operator==(const TrustDecision &, const TrustDecision &) = default;
};

} // namespace corvane
