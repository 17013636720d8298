/*
 * Performs SSH handshakes against scripted loopback servers and checks what was agreed or which
 * error comes out. Most tests start a server with a chosen host key or algorithm list, connect to
 * its port, and then inspect the session or the caught TransferError. The others hand over a ready
 * socket, use a name that cannot resolve, or meet a listener that stays silent. None of them signs
 * in, since the handshake is complete before that.
 */
#include "SFTPAdapter/SSHHostIdentity.h"
#include "SFTPAdapter/SSHSessionStart.h"
#include "TransferCore/TransferError.h"
#include "tests/SFTPAdapter/ErrorCapture.h"
#include "tests/SFTPAdapter/LoopbackListener.h"
#include "tests/SFTPAdapter/ScriptedSSHServer.h"

#include <gtest/gtest.h>

#include <netinet/tcp.h>

namespace corvane {
namespace {

using namespace std::chrono_literals;

// The empty socket makes openConnection dial the address itself. With no cipher list the preferred
// order applies; a given list replaces it.
SSHConnection connectTo(std::uint16_t port, const CipherList &onlyCiphers = std::nullopt)
{
    return openConnection("127.0.0.1", port, onlyCiphers, UniqueSocket(), SSHTimeouts{});
}

struct HostKeyCase {
    // Chooses the scripted server's host key and also names the generated test.
    const char *kind;
    const char *keyType;
    friend void PrintTo(const HostKeyCase &row, std::ostream *out) { *out << row.kind; }
};

class HostKeyHandshakeTest : public testing::TestWithParam<HostKeyCase> {};

TEST_P(HostKeyHandshakeTest, ReportsTheServersKeyTypeAndFingerprint)
{
    CORVANE_START_SCRIPTED_SERVER(server, "accept-anything", GetParam().kind);
    const SSHConnection connection = connectTo(server.port());
    const HostIdentity identity = hostIdentity(connection.session());
    EXPECT_EQ(identity.keyType, GetParam().keyType);
    EXPECT_EQ(identity.fingerprint, server.fingerprint());
}

// A dss key still completes the handshake, but its type is reported as "unknown"; the fingerprint
// must be right all the same.
INSTANTIATE_TEST_SUITE_P(KeyKinds, HostKeyHandshakeTest,
                         testing::Values(HostKeyCase{"ecdsa256", "ecdsa-sha2-nistp256"},
                                         HostKeyCase{"ecdsa384", "ecdsa-sha2-nistp384"},
                                         HostKeyCase{"ecdsa521", "ecdsa-sha2-nistp521"},
                                         HostKeyCase{"dss", "unknown"}),
                         [](const auto &info) { return std::string(info.param.kind); });

TEST(SSHHandshakeTest, ServerWithOnlyAnRsaHostKeyFailsTheHandshake)
{
    // libssh2 1.10 signs RSA host keys only as "ssh-rsa" (SHA-1), which is refused, so nothing is left to
    // agree on.
    CORVANE_START_SCRIPTED_SERVER(server, "accept-anything", "rsa");
    const TransferError error = test::errorOf([&] { connectTo(server.port()); });
    EXPECT_EQ(error.category(), TransferErrorCategory::protocolFailure);
    // -5 is the key exchange failure that the session code table maps to protocolFailure.
    EXPECT_EQ(error.protocolCode(), "libssh2:-5");
    EXPECT_TRUE(error.message().starts_with("SSH handshake: ")) << error.message();
}

TEST(SSHHandshakeTest, ServerOfferingOnlyARefusedKeyExchangeFailsTheHandshake)
{
    // The host key is one that works in the tests above, so the key exchange method is the only
    // thing left to fail on.
    CORVANE_START_SCRIPTED_SERVER(server, "accept-anything", "ecdsa256",
                                  {"--kex", "diffie-hellman-group1-sha1"});
    const TransferError error = test::errorOf([&] { connectTo(server.port()); });
    EXPECT_EQ(error.protocolCode(), "libssh2:-5");
    EXPECT_TRUE(error.message().starts_with("SSH handshake: ")) << error.message();
}

TEST(SSHHandshakeTest, PreferredCipherIsTheFirstTheLibraryAndServerShare)
{
    CORVANE_START_SCRIPTED_SERVER(server, "accept-anything");
    const SSHConnection connection = connectTo(server.port());
    const std::vector<std::string> preferred =
        preferredCiphers(supportedAlgorithms(connection.session(), LIBSSH2_METHOD_CRYPT_CS));
    // Must stop the test here, because front() on an empty vector is undefined.
    ASSERT_FALSE(preferred.empty());
    EXPECT_STREQ(libssh2_session_methods(connection.session(), LIBSSH2_METHOD_CRYPT_CS),
                 preferred.front().c_str());
    // SSH negotiates the cipher for each direction separately, so client-to-server and
    // server-to-client are both checked.
    EXPECT_STREQ(libssh2_session_methods(connection.session(), LIBSSH2_METHOD_CRYPT_SC),
                 preferred.front().c_str());
}

TEST(SSHHandshakeTest, FixedCipherListIsUsedForBothDirections)
{
    CORVANE_START_SCRIPTED_SERVER(server, "accept-anything");
    const SSHConnection connection = connectTo(server.port(), std::vector<std::string>{"aes256-ctr"});
    EXPECT_STREQ(libssh2_session_methods(connection.session(), LIBSSH2_METHOD_CRYPT_CS), "aes256-ctr");
    EXPECT_STREQ(libssh2_session_methods(connection.session(), LIBSSH2_METHOD_CRYPT_SC), "aes256-ctr");
}

TEST(SSHHandshakeTest, SessionOverAGivenSocketLeavesItsOptionsAlone)
{
    CORVANE_START_SCRIPTED_SERVER(server, "accept-anything");
    UniqueSocket socket(::socket(AF_INET, SOCK_STREAM, 0));
    const ResolvedAddress address = test::loopbackAddress(server.port());
    ASSERT_EQ(
        ::connect(socket.get(), reinterpret_cast<const sockaddr *>(address.storage.data()), address.length),
        0);
    // Noted before the move, so the session can be shown to use this very descriptor rather than
    // one it opened.
    const int descriptor = socket.get();

    // The host name is made up and the address list empty: with a socket given, neither is needed
    // to reach the server.
    const SSHConnection connection =
        startSession("tunnelled.example", 22, {}, std::nullopt, std::move(socket), {});
    EXPECT_EQ(connection.socket(), descriptor);
    // Starts at the opposite of the expected value, so a getsockopt call that fails and writes
    // nothing cannot pass the check. The time-out below starts at 1 s for the same reason.
    int noDelay = 1;
    socklen_t length = sizeof noDelay;
    ::getsockopt(descriptor, IPPROTO_TCP, TCP_NODELAY, &noDelay, &length);
    EXPECT_EQ(noDelay, 0);
    timeval timeout{1, 0};
    length = sizeof timeout;
    ::getsockopt(descriptor, SOL_SOCKET, SO_RCVTIMEO, &timeout, &length);
    EXPECT_EQ(timeout.tv_sec, 0);
}

TEST(SSHHandshakeTest, UnknownHostFailsWithTheResolversError)
{
    // The .invalid domain is reserved and never resolves, so this fails before any connection is
    // tried.
    const TransferError error = test::errorOf(
        [] { openConnection("no-such-host.invalid", 22, std::nullopt, UniqueSocket(), SSHTimeouts{}); });
    EXPECT_EQ(error.category(), TransferErrorCategory::network);
    EXPECT_EQ(error.message(), "could not resolve no-such-host.invalid");
}

TEST(SSHHandshakeTest, ServerThatAnswersNothingHitsTheLibraryTimeOut)
{
    test::SilentListener silent;
    SSHTimeouts timeouts;
    // Only the session time-out is shortened; the message below gives these 300 ms as "0.3 s".
    timeouts.session = 300ms;
    const TransferError error = test::errorOf(
        [&] { openConnection("127.0.0.1", silent.port(), std::nullopt, UniqueSocket(), timeouts); });
    // The plain code table gives network for -9, so a time-out while connecting has to be
    // categorised apart from it.
    EXPECT_EQ(error.category(), TransferErrorCategory::timedOut);
    EXPECT_EQ(error.protocolCode(), "libssh2:-9");
    EXPECT_EQ(error.message(), "the server 127.0.0.1 did not answer within 0.3 s");
}

} // namespace
} // namespace corvane
