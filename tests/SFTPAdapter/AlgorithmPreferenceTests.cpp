/*
 * Checks how lists of SSH algorithm names are ordered and filtered, and that libssh2 can be asked
 * for the names it supports. Most tests pass hand-written lists and need no session; the last one
 * queries a real session.
 */
#include "SFTPAdapter/Libssh2Library.h"
#include "SFTPAdapter/SSHSessionStart.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace corvane {
namespace {

using Names = std::vector<std::string>;

// The AES-GCM order is fixed by the function: 128 comes before 256 although the input has them
// reversed. The other ciphers keep their relative order.
TEST(AlgorithmPreferenceTest, AesGcmCiphersComeFirstWhenTheLibraryOffersThem)
{
    EXPECT_EQ(
        preferredCiphers({"aes128-ctr", "aes256-gcm@openssh.com", "aes256-ctr", "aes128-gcm@openssh.com"}),
        (Names{"aes128-gcm@openssh.com", "aes256-gcm@openssh.com", "aes128-ctr", "aes256-ctr"}));
}

TEST(AlgorithmPreferenceTest, CiphersKeepTheLibrarysOrderWithoutAesGcm)
{
    EXPECT_EQ(preferredCiphers({"aes128-ctr", "aes256-ctr", "3des-cbc"}),
              (Names{"aes128-ctr", "aes256-ctr", "3des-cbc"}));
}

TEST(AlgorithmPreferenceTest, RefusedKeyExchangesAreLeftOutInTheLibrarysOrder)
{
    EXPECT_EQ(acceptableKeyExchanges({"curve25519-sha256", "diffie-hellman-group1-sha1", "ext-info-c",
                                      "diffie-hellman-group14-sha256", "kex-strict-c-v00@openssh.com"}),
              (Names{"curve25519-sha256", "diffie-hellman-group14-sha256"}));
}

// "rsa-sha2-256" stays because it signs with the same RSA keys but uses SHA-2.
TEST(AlgorithmPreferenceTest, ShaOneRsaHostKeysAreLeftOut)
{
    EXPECT_EQ(acceptableHostKeyMethods({"ssh-ed25519", "ssh-rsa", "rsa-sha2-256",
                                        "ssh-rsa-cert-v01@openssh.com", "ecdsa-sha2-nistp256"}),
              (Names{"ssh-ed25519", "rsa-sha2-256", "ecdsa-sha2-nistp256"}));
}

TEST(AlgorithmPreferenceTest, LibraryListsItsSupportedNames)
{
    ensureLibssh2Initialized();
    // Needs no connection, since the supported names come from the library and not from a server.
    std::unique_ptr<LIBSSH2_SESSION, int (*)(LIBSSH2_SESSION *)> session(libssh2_session_init(),
                                                                         libssh2_session_free);
    const Names hostKeys = supportedAlgorithms(session.get(), LIBSSH2_METHOD_HOSTKEY);
    EXPECT_NE(std::find(hostKeys.begin(), hostKeys.end(), "ssh-ed25519"), hostKeys.end());
    EXPECT_FALSE(supportedAlgorithms(session.get(), LIBSSH2_METHOD_CRYPT_CS).empty());
    // Language lists are not supported by the library: it answers with an error code, read as no names.
    EXPECT_TRUE(supportedAlgorithms(session.get(), LIBSSH2_METHOD_LANG_CS).empty());
}

} // namespace
} // namespace corvane
