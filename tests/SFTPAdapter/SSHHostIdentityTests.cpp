/*
 * Checks the two pieces of text that describe a host key: the fingerprint built from its SHA-256
 * digest and the name of its type. The fingerprint is compared with a known digest, the type names
 * with a table of libssh2's numeric codes.
 */
#include "SFTPAdapter/SSHHostIdentity.h"

#include <gtest/gtest.h>

#include <openssl/sha.h>

namespace corvane {
namespace {

TEST(SHA256FingerprintTest, IsUnpaddedBase64OfTheDigestAfterThePrefix)
{
    // SHA-256 of no bytes; its Base64 is "47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=".
    std::array<std::uint8_t, 32> digest{};
    // Hashing zero bytes gives a fixed, published digest, so no key file is needed.
    SHA256(nullptr, 0, digest.data());
    const std::string fingerprint = sha256Fingerprint(digest);
    EXPECT_EQ(fingerprint, "SHA256:47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU");
    // 32 bytes make 44 Base64 characters, the last one padding; dropping it leaves 43 after the 7
    // of "SHA256:".
    EXPECT_EQ(fingerprint.size(), 7u + 43u);
    EXPECT_EQ(fingerprint.find('='), std::string::npos);
}

struct KeyTypeCase {
    const char *name;
    int code;
    const char *keyType;
    friend void PrintTo(const KeyTypeCase &row, std::ostream *out) { *out << row.name; }
};

class HostKeyTypeNameTest : public testing::TestWithParam<KeyTypeCase> {};

TEST_P(HostKeyTypeNameTest, NamesTheLibrarysKeyType)
{
    EXPECT_EQ(hostKeyTypeName(GetParam().code), GetParam().keyType);
}

// Code 2 has a row although its name is "unknown", the same answer as for 0 and for 7, past the
// last known type.
INSTANTIATE_TEST_SUITE_P(LibraryCodes, HostKeyTypeNameTest,
                         testing::Values(KeyTypeCase{"unknown", 0, "unknown"},
                                         KeyTypeCase{"rsa", 1, "ssh-rsa"}, KeyTypeCase{"dss", 2, "unknown"},
                                         KeyTypeCase{"ecdsa256", 3, "ecdsa-sha2-nistp256"},
                                         KeyTypeCase{"ecdsa384", 4, "ecdsa-sha2-nistp384"},
                                         KeyTypeCase{"ecdsa521", 5, "ecdsa-sha2-nistp521"},
                                         KeyTypeCase{"ed25519", 6, "ssh-ed25519"},
                                         KeyTypeCase{"beyondTheTable", 7, "unknown"}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace corvane
