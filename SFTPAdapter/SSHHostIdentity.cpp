/*
 * Reads the server's host key details from a session after its handshake and turns them into a
 * printable fingerprint and a key type name.
 */
#include "SFTPAdapter/SSHHostIdentity.h"

#include "TransferCore/TransferError.h"

#include <algorithm>
#include <cstring>

#include <openssl/evp.h>

namespace corvane {

std::string sha256Fingerprint(const std::array<std::uint8_t, 32> &digest)
{
    // Base64 of 32 bytes: 44 characters and a terminator.
    std::array<unsigned char, 45> encoded{};
    // The 32 bytes make ten groups of three and one of two, hence 44 characters with a single "="
    // at the end; once that is removed, 43 remain after the "SHA256:" prefix. The returned length
    // leaves out the terminator.
    const int length = EVP_EncodeBlock(encoded.data(), digest.data(), static_cast<int>(digest.size()));
    std::string text(reinterpret_cast<const char *>(encoded.data()), static_cast<std::size_t>(length));
    text.erase(std::remove(text.begin(), text.end(), '='), text.end());
    return "SHA256:" + text;
}

std::string hostKeyTypeName(int libraryKeyType)
{
    switch (libraryKeyType) {
    case LIBSSH2_HOSTKEY_TYPE_RSA:
        return "ssh-rsa";
    case LIBSSH2_HOSTKEY_TYPE_ECDSA_256:
        return "ecdsa-sha2-nistp256";
    case LIBSSH2_HOSTKEY_TYPE_ECDSA_384:
        return "ecdsa-sha2-nistp384";
    case LIBSSH2_HOSTKEY_TYPE_ECDSA_521:
        return "ecdsa-sha2-nistp521";
    case LIBSSH2_HOSTKEY_TYPE_ED25519:
        return "ssh-ed25519";
    default:
        return "unknown";
    }
}

HostIdentity hostIdentity(LIBSSH2_SESSION *session)
{
    const char *hash = libssh2_hostkey_hash(session, LIBSSH2_HOSTKEY_HASH_SHA256);
    if (hash == nullptr)
        throw TransferError(TransferErrorCategory::trust, std::nullopt,
                            "the server did not present a host key");
    std::array<std::uint8_t, 32> digest{};
    // The hash is 32 raw bytes in the session's own memory, not text, so it is copied by size.
    std::memcpy(digest.data(), hash, digest.size());

    std::size_t keyLength = 0;
    // Preset so that the name comes out as "unknown" if the call below leaves the type unset.
    int keyType = LIBSSH2_HOSTKEY_TYPE_UNKNOWN;
    libssh2_session_hostkey(session, &keyLength, &keyType);
    return HostIdentity{sha256Fingerprint(digest), hostKeyTypeName(keyType)};
}

} // namespace corvane
