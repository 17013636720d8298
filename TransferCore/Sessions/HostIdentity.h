#pragma once

#include <string>

namespace corvane {

// The host key an SSH server presented, as the connector reports it.
struct HostIdentity {
    // "SHA256:" followed by the unpadded Base64 of the SHA-256 digest of the key.
    std::string fingerprint;
    // The key's algorithm name ("ssh-ed25519", "ecdsa-sha2-nistp256", ...): shown to the user as the
    // algorithm of a host-key question and stored as a TrustRecord's keyType.
    std::string keyType;

    friend bool operator==(const HostIdentity &, const HostIdentity &) = default;
};

} // namespace corvane
