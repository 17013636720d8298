/*
 * Checks how the connector keeps a probed connection between the check of the host key and the
 * sign-in, using scripted servers on the loopback address. A test probes an endpoint, gets its
 * identity and passes that identity to the sign-in, which takes over the kept connection and so
 * uses the probe up. The tunnel tests do the same through a jump host, with a socket placed in the
 * factory beforehand to act as the tunnel. Clock, factory and credential belong to the fixture, so
 * a test can age a probe without sleeping and look at the connections that were handed over.
 */
#include "SFTPAdapter/SFTPConnector.h"
#include "tests/SFTPAdapter/ErrorCapture.h"
#include "tests/SFTPAdapter/LoopbackListener.h"
#include "tests/SFTPAdapter/ScriptedSSHServer.h"
#include "tests/SFTPAdapter/TestServiceFactory.h"
#include "tests/support/Eventually.h"

#include <gtest/gtest.h>

#include <regex>
#include <sys/socket.h>
#include <thread>

namespace corvane {
namespace {

using namespace std::chrono_literals;

// Answers every question of the scripted server with the same text.
class AnswerEverything : public KeyboardInteractiveResponder {
public:
    // The number of answers follows the number of prompts, so a round without prompts gets an
    // empty list, which is still an answer and not nullopt.
    std::optional<std::vector<std::string>> respond(const KeyboardInteractiveChallenge &challenge) override
    {
        return std::vector<std::string>(challenge.prompts.size(), "x");
    }
};

// The connector's own bookkeeping (probes, their reuse and hand-over, tunnels) against the scripted server,
// which counts its connections.
class SFTPConnectorTest : public testing::Test {
protected:
    // The body runs after the members have been initialised, so the factory already exists when
    // the connector receives it.
    SFTPConnectorTest()
    {
        SFTPConnectorSettings settings;
        // The lambda reads the member at each call, so adding to now_ ages kept probes at once. It
        // holds a pointer to the fixture, so the connector must not outlive it.
        settings.now = [this] { return now_; };
        connector_ = std::make_unique<SFTPConnector>(factory_, settings);
    }

    // The protocol is part of the endpoint, so an SCP test names it for the probe and for the
    // sign-in alike.
    static Endpoint endpointOf(const test::ScriptedSSHServer &server,
                               TransferProtocol protocol = TransferProtocol::sftp)
    {
        return Endpoint{"127.0.0.1", server.port(), protocol};
    }

    // Does not probe by itself: without an earlier probe of the same endpoint the sign-in is
    // refused. The default options leave remote commands off, which is enough for SFTP but makes
    // an SCP sign-in fail.
    std::shared_ptr<FileService> signIn(const Endpoint &endpoint, const HostIdentity &expected,
                                        ConnectOptions options = {})
    {
        return connector_->authenticateExpecting(endpoint, "tester", credential_, options, expected);
    }

    // Declared before the connector, like the factory, and therefore destroyed after it: the
    // connector's clock reads this member.
    SFTPConnector::Clock::time_point now_ = SFTPConnector::Clock::now();
    std::shared_ptr<test::TestServiceFactory> factory_ = std::make_shared<test::TestServiceFactory>();
    std::unique_ptr<SFTPConnector> connector_;
    Credential credential_ = credential::KeyboardInteractive{std::make_shared<AnswerEverything>()};
};

TEST_F(SFTPConnectorTest, ProbesOfOneEndpointAtTheSameTimeShareOneConnection)
{
    CORVANE_START_SCRIPTED_SERVER(server, "accept-anything");
    HostIdentity first, second;
    // The order of the two threads does not matter. The later probe either joins the running one
    // or finds its kept result, and the server counts one connection in both cases.
    std::thread other([&] { first = connector_->probe(endpointOf(server), ProbeRoute::direct); });
    second = connector_->probe(endpointOf(server), ProbeRoute::direct);
    // The other thread writes first, so it may be read only after the join.
    other.join();
    EXPECT_EQ(first.fingerprint, server.fingerprint());
    EXPECT_EQ(first, second);
    EXPECT_EQ(server.connectionCount(), 1);
}

TEST_F(SFTPConnectorTest, KeptProbeIsReusedForThirtySecondsThenReplaced)
{
    CORVANE_START_SCRIPTED_SERVER(server, "accept-anything");
    const HostIdentity identity = connector_->probe(endpointOf(server), ProbeRoute::direct);
    // At 29 s the probe is still reused. One more second makes exactly 30 s, which is already too
    // old. The reuse must not restart the age either: the probe would then be only 1 s old at the
    // second check and the count would stay at 1.
    now_ += 29s;
    EXPECT_EQ(connector_->probe(endpointOf(server), ProbeRoute::direct), identity);
    EXPECT_EQ(server.connectionCount(), 1);
    now_ += 1s;
    EXPECT_EQ(connector_->probe(endpointOf(server), ProbeRoute::direct), identity);
    EXPECT_EQ(server.connectionCount(), 2);
}

TEST_F(SFTPConnectorTest, SignInWithoutAProbeSendsNothing)
{
    CORVANE_START_SCRIPTED_SERVER(server, "accept-anything");
    const TransferError error = test::errorOf([&] {
        // The fingerprint is the server's real one, so the refusal comes from the missing probe
        // and not from a wrong key. The count of 0 shows that the connector did not even dial.
        signIn(endpointOf(server), HostIdentity{server.fingerprint(), "ecdsa-sha2-nistp256"});
    });
    EXPECT_EQ(error.category(), TransferErrorCategory::trust);
    EXPECT_EQ(error.message(), "the server's key was not checked before signing in, so nothing was sent");
    EXPECT_EQ(server.connectionCount(), 0);
}

TEST_F(SFTPConnectorTest, EachProbeServesOneSignIn)
{
    CORVANE_START_SCRIPTED_SERVER(server, "accept-anything");
    const HostIdentity identity =
        connector_->probe(endpointOf(server, TransferProtocol::scp), ProbeRoute::direct);
    // SCP is used because this script cannot start the SFTP subsystem, so an SFTP sign-in would
    // not get as far as a service.
    const auto service =
        signIn(endpointOf(server, TransferProtocol::scp), identity, {.allowsRemoteCommands = true});
    // The static cast checks nothing at run time; it relies on the test factory having built this
    // type.
    EXPECT_TRUE(std::static_pointer_cast<test::HeldConnectionService>(service)->isSignedIn());

    // Endpoint, identity and options are unchanged; the only difference is that the first sign-in
    // has used up the probe.
    const TransferError again = test::errorOf(
        [&] { signIn(endpointOf(server, TransferProtocol::scp), identity, {.allowsRemoteCommands = true}); });
    EXPECT_EQ(again.message(), "the server's key was not checked before signing in, so nothing was sent");
}

TEST_F(SFTPConnectorTest, ScpSessionsGetTheirOwnQueueLabels)
{
    CORVANE_START_SCRIPTED_SERVER(server, "accept-anything");
    const Endpoint endpoint = endpointOf(server, TransferProtocol::scp);
    // The probe sits inside the loop because each sign-in consumes one.
    for (int attempt = 0; attempt < 2; ++attempt)
        signIn(endpoint, connector_->probe(endpoint, ProbeRoute::direct), {.allowsRemoteCommands = true});
    const auto labels = factory_->labels();
    // Has to stop the test on failure, since the lines below index both labels.
    ASSERT_EQ(labels.size(), 2u);
    // A label is a fixed prefix, the host and an identifier in upper-case hexadecimal groups of 8,
    // 4, 4, 4 and 12 digits. Both sessions go to the same host, so only the identifier can tell
    // their labels apart.
    const std::regex form(
        R"(app\.corvane\.scp\.127\.0\.0\.1\.[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12})");
    EXPECT_TRUE(std::regex_match(labels[0], form)) << labels[0];
    EXPECT_TRUE(std::regex_match(labels[1], form)) << labels[1];
    EXPECT_NE(labels[0], labels[1]);
}

TEST_F(SFTPConnectorTest, ExpectedIdentityThatDiffersInKeyTypeClosesTheProbe)
{
    CORVANE_START_SCRIPTED_SERVER(server, "accept-anything");
    const HostIdentity identity = connector_->probe(endpointOf(server), ProbeRoute::direct);
    const TransferError error = test::errorOf([&] {
        // The fingerprint is right and only the key type differs, so a match on the fingerprint
        // alone must not be enough.
        signIn(endpointOf(server), HostIdentity{identity.fingerprint, "ssh-ed25519"});
    });
    EXPECT_EQ(error.category(), TransferErrorCategory::trust);
    EXPECT_EQ(error.message(),
              "the connection to sign in on is not the one whose key was checked, so nothing was sent");
    // Even the correct identity fails now, because the mismatch closed the kept connection instead
    // of leaving it for another try.
    EXPECT_EQ(test::errorOf([&] { signIn(endpointOf(server), identity); }).message(),
              "the server's key was not checked before signing in, so nothing was sent");
}

TEST_F(SFTPConnectorTest, ScpWithoutRemoteCommandsIsRefusedAndTheProbeDropped)
{
    CORVANE_START_SCRIPTED_SERVER(server, "accept-anything");
    const Endpoint endpoint = endpointOf(server, TransferProtocol::scp);
    const HostIdentity identity = connector_->probe(endpoint, ProbeRoute::direct);
    // The options are left at their default, which does not allow remote commands.
    const TransferError error = test::errorOf([&] { signIn(endpoint, identity); });
    EXPECT_EQ(error.category(), TransferErrorCategory::permissionDenied);
    EXPECT_EQ(error.message(),
              "SCP can only list, rename and delete by running commands on the server. Allow that "
              "in this server's settings, or use SFTP.");
    // The clock has not moved, so a probe that was still kept would be reused and the count would
    // stay at 1. The second connection shows that the refusal dropped it.
    connector_->probe(endpoint, ProbeRoute::direct);
    EXPECT_EQ(server.connectionCount(), 2);
}

TEST_F(SFTPConnectorTest, DiscardedProbeMustBeProbedAgain)
{
    CORVANE_START_SCRIPTED_SERVER(server, "accept-anything");
    const HostIdentity identity = connector_->probe(endpointOf(server), ProbeRoute::direct);
    // No time passes here, so only the discard can make the sign-in below fail.
    connector_->discardProbe(endpointOf(server));
    EXPECT_EQ(test::errorOf([&] { signIn(endpointOf(server), identity); }).message(),
              "the server's key was not checked before signing in, so nothing was sent");
}

TEST_F(SFTPConnectorTest, ProbeDiscardedWhileRunningStillAnswersButKeepsNothing)
{
    // The delay holds the server back long enough for the discard to fall into the running probe.
    CORVANE_START_SCRIPTED_SERVER(server, "accept-anything", "ecdsa256", {"--delay", "1"});
    HostIdentity identity;
    std::thread prober([&] { identity = connector_->probe(endpointOf(server), ProbeRoute::direct); });
    // Waits until the server has counted the connection, so that the discard does not come before
    // the probe has begun.
    test::eventually([&] { return server.connectionCount() != 0; });
    connector_->discardProbe(endpointOf(server)); // the server has not spoken yet
    prober.join();
    // The caller that was waiting still gets its answer; what the discard prevents is keeping the
    // connection for a later sign-in.
    EXPECT_EQ(identity.fingerprint, server.fingerprint());
    EXPECT_EQ(test::errorOf([&] { signIn(endpointOf(server), identity); }).message(),
              "the server's key was not checked before signing in, so nothing was sent");
}

TEST_F(SFTPConnectorTest, ServerWithoutSftpFailsToStartTheSubsystem)
{
    CORVANE_START_SCRIPTED_SERVER(server, "accept-anything");
    const HostIdentity identity = connector_->probe(endpointOf(server), ProbeRoute::direct);
    const TransferError error = test::errorOf([&] { signIn(endpointOf(server), identity); });
    // Only the start of the message is pinned, as the rest may vary. The prefix shows that the
    // failure came after signing in, at the subsystem.
    EXPECT_TRUE(error.message().starts_with("start the SFTP subsystem: ")) << error.message();
    // Guards the dereference in the next line, which would be undefined on an empty optional.
    ASSERT_TRUE(error.protocolCode().has_value());
    EXPECT_TRUE(error.protocolCode()->starts_with("libssh2:"));
}

TEST_F(SFTPConnectorTest, ShellGetsTheSignedInConnectionAndItsSize)
{
    CORVANE_START_SCRIPTED_SERVER(server, "accept-anything");
    const HostIdentity identity = connector_->probe(endpointOf(server), ProbeRoute::direct);
    // A shell needs no SFTP subsystem, so the script that fails an SFTP sign-in can serve this
    // one. The size is passed as columns, then rows.
    const auto shell = std::static_pointer_cast<test::HeldShell>(
        connector_->authenticateShellExpecting(endpointOf(server), "tester", credential_, 120, 40, identity));
    // libssh2 returns non-zero once a session is authenticated, so the shell must have received
    // the very connection that signed in.
    EXPECT_NE(libssh2_userauth_authenticated(shell->connection.session()), 0);
    EXPECT_EQ(shell->columns, 120);
    EXPECT_EQ(shell->rows, 40);
}

// Tunnels: the jump host is one scripted server, the target another reached through the "tunnel" socket the
// test hands the factory.
class SFTPConnectorTunnelTest : public SFTPConnectorTest {
protected:
    // Names under .invalid are reserved and never resolve, so this target can be reached through a
    // tunnel only. A direct dial gives itself away by its resolver error.
    const Endpoint target_{"target.invalid", 22, TransferProtocol::sftp};

    void openTunnel(const test::ScriptedSSHServer &jump, UniqueSocket localEnd)
    {
        // The socket must be in the factory before the sign-in below, which takes it as the local
        // end of the tunnel. The jump host needs a probe of its own first, as its identity is
        // checked too.
        factory_->nextTunnelSocket = std::move(localEnd);
        const HostIdentity identity = connector_->probe(endpointOf(jump), ProbeRoute::direct);
        connector_->authenticateTunnelExpecting(endpointOf(jump), "tester", credential_, target_, identity);
    }

    static UniqueSocket connectedTo(const ResolvedAddress &address)
    {
        // A plain TCP connection to the target plays the part of the channel through the jump
        // host. The caller owns the returned socket.
        UniqueSocket socket(::socket(AF_INET, SOCK_STREAM, 0));
        ::connect(socket.get(), reinterpret_cast<const sockaddr *>(address.storage.data()), address.length);
        return socket;
    }
};

TEST_F(SFTPConnectorTunnelTest, TunnelledProbeRunsOverTheTunnelAndIsReusedHoweverOld)
{
    CORVANE_START_SCRIPTED_SERVER(jump, "accept-anything");
    CORVANE_START_SCRIPTED_SERVER(target, "accept-anything", "ecdsa384");
    openTunnel(jump, connectedTo(test::loopbackAddress(target.port())));
    ASSERT_EQ(factory_->tunnels.size(), 1u);
    EXPECT_EQ(factory_->tunnels[0].host, "target.invalid");
    EXPECT_EQ(factory_->tunnels[0].port, 22);
    EXPECT_NE(libssh2_userauth_authenticated(factory_->jumps[0].session()), 0);

    const HostIdentity identity = connector_->probe(target_, ProbeRoute::throughTunnel);
    // The target's own fingerprint shows that the handshake went through the tunnel to it and did
    // not end at the jump host.
    EXPECT_EQ(identity.fingerprint, target.fingerprint());
    // An hour is far beyond the 30 s after which a direct probe is replaced, yet the tunnelled one
    // is kept and the target still counts one connection.
    now_ += 1h;
    EXPECT_EQ(connector_->probe(target_, ProbeRoute::throughTunnel), identity);
    EXPECT_EQ(target.connectionCount(), 1);
}

TEST_F(SFTPConnectorTunnelTest, DirectProbeNeverUsesAnotherProfilesTunnel)
{
    CORVANE_START_SCRIPTED_SERVER(jump, "accept-anything");
    CORVANE_START_SCRIPTED_SERVER(target, "accept-anything");
    openTunnel(jump, connectedTo(test::loopbackAddress(target.port())));
    // The tunnel's own connection is the only one the target ever sees.
    EXPECT_EQ(test::errorOf([&] { connector_->probe(target_, ProbeRoute::direct); }).message(),
              "could not resolve target.invalid");
    // The failed direct probe must leave the tunnel untouched, so this one can still run over it.
    EXPECT_EQ(connector_->probe(target_, ProbeRoute::throughTunnel).fingerprint, target.fingerprint());
    EXPECT_EQ(target.connectionCount(), 1);
}

TEST_F(SFTPConnectorTunnelTest, FailedTunnelledProbeIsNeverFollowedByADirectDial)
{
    CORVANE_START_SCRIPTED_SERVER(jump, "accept-anything");
    int ends[2];
    // The pair is connected from the start: ends[0] becomes the tunnel's local end and ends[1]
    // stands for the far side.
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    ::close(ends[1]); // the far end of the tunnel is gone before the handshake starts
    openTunnel(jump, UniqueSocket(ends[0]));

    const TransferError handshake =
        test::errorOf([&] { connector_->probe(target_, ProbeRoute::throughTunnel); });
    EXPECT_TRUE(handshake.message().starts_with("SSH handshake: ")) << handshake.message();
    // The failed handshake has used up the tunnel. If the connector dialled directly instead, the
    // message would say that target.invalid could not be resolved, as it does for a direct probe.
    const TransferError next = test::errorOf([&] { connector_->probe(target_, ProbeRoute::throughTunnel); });
    EXPECT_EQ(next.category(), TransferErrorCategory::network);
    EXPECT_EQ(next.message(),
              "no tunnel to target.invalid is open through its jump host, and it is not reached any "
              "other way");
}

TEST_F(SFTPConnectorTunnelTest, NewTunnelToTheSameTargetClosesTheOldOne)
{
    CORVANE_START_SCRIPTED_SERVER(jump, "accept-anything");
    int first[2], second[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, first), 0);
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, second), 0);
    // The far ends stay open for the whole test, so that reading from them tells whether the
    // connector still holds the near ones.
    const UniqueSocket firstFar(first[1]), secondFar(second[1]);
    openTunnel(jump, UniqueSocket(first[0]));
    openTunnel(jump, UniqueSocket(second[0]));

    char byte = 0;
    // A read gives 0 once the other end is closed, and -1 while it is open with nothing to read.
    // MSG_DONTWAIT keeps the second case from blocking the test.
    EXPECT_EQ(::recv(firstFar.get(), &byte, 1, MSG_DONTWAIT), 0) << "the first tunnel's local end is closed";
    EXPECT_EQ(::recv(secondFar.get(), &byte, 1, MSG_DONTWAIT), -1) << "the second tunnel's local end is open";

    connector_->closeTunnel(target_);
    EXPECT_EQ(::recv(secondFar.get(), &byte, 1, MSG_DONTWAIT), 0);
    // Closing a tunnel that is already closed must be accepted quietly.
    connector_->closeTunnel(target_);
}

} // namespace
} // namespace corvane
