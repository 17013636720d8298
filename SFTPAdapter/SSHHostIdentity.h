#pragma once

#include "TransferCore/Sessions/HostIdentity.h"

#include <array>
#include <cstdint>
#include <string>

#include <libssh2.h>

namespace corvane {

// The host key a handshake left in `session`, as "SHA256:<unpadded Base64>" and the key type name. Makes
// no exchange with the server. Throws TransferError trust "the server did not present a host key".
HostIdentity hostIdentity(LIBSSH2_SESSION *session);

// "SHA256:" followed by the standard Base64 of `digest` with every "=" removed.
std::string sha256Fingerprint(const std::array<std::uint8_t, 32> &digest);

// The name of a libssh2 host-key type code: "ssh-rsa", "ecdsa-sha2-nistp256/384/521", "ssh-ed25519", or
// "unknown" for any other code (DSS included).
std::string hostKeyTypeName(int libraryKeyType);

} // namespace corvane
