// The SSH connector handing its signed-in connections to the real SCP file service, jump-host tunnel and
// shell, as the application wires them, against the real sshd pair.

#include "SFTPAdapter/SCPSession.h"
#include "SFTPAdapter/SFTPConnector.h"
#include "SFTPAdapter/SSHForward.h"
#include "SFTPAdapter/SSHServices.h"
#include "SFTPAdapter/SSHShell.h"
#include "TransferCore/Uuid.h"
#include "tests/SFTPAdapter/SSHTestServer.h"
#include "tests/support/CaughtError.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

// The main sshd serves both as a direct endpoint and as the jump host; the second sshd is the
// target behind it.
class ServerSSHServicesThroughConnectorTest : public test::JumpTargetServerTest {
protected:
    // The test key has no passphrase, hence the empty second field.
    Credential key() const { return credential::PrivateKey{key_, std::nullopt}; }
    Endpoint jump() const { return Endpoint{host_, port_, TransferProtocol::sftp}; }
    Endpoint target(TransferProtocol protocol) const { return Endpoint{targetHost_, targetPort_, protocol}; }

    // Signs in to the jump host and opens the tunnel to `to`.
    void openTunnel(const Endpoint &to)
    {
        // The probe must come first: signing in needs the identity to expect, and here the one
        // just seen is taken as the right one.
        const HostIdentity jumpIdentity = connector_.probe(jump(), ProbeRoute::direct);
        connector_.authenticateTunnelExpecting(jump(), user_, key(), to, jumpIdentity);
    }

    // GoogleTest builds a new fixture for each test, so a tunnel this connector keeps lasts for
    // one test and is not seen by the next.
    SFTPConnector connector_{std::make_shared<SSHServices>()};
};

TEST_F(ServerSSHServicesThroughConnectorTest, ScpEndpointBecomesAWorkingScpSession)
{
    const Endpoint endpoint{host_, port_, TransferProtocol::scp};
    const HostIdentity identity = connector_.probe(endpoint, ProbeRoute::direct);
    const auto service = connector_.authenticateExpecting(
        endpoint, user_, key(), ConnectOptions{.allowsRemoteCommands = true}, identity);

    // The connector returns the general file service; the cast proves that the scp protocol chose
    // SCPSession and gives access to its label.
    const auto scp = std::dynamic_pointer_cast<SCPSession>(service);
    ASSERT_NE(scp, nullptr);
    const std::string prefix = "app.corvane.scp." + host_ + ".";
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    ASSERT_EQ(scp->label().rfind(prefix, 0), 0u) << scp->label();
    const std::optional<Uuid> uuid = Uuid::parse(scp->label().substr(prefix.size()));
    ASSERT_TRUE(uuid.has_value()) << scp->label();
    // Writing the parsed value out again must give the same label, so the suffix is exactly a UUID
    // as toString spells it.
    EXPECT_EQ(prefix + uuid->toString(), scp->label());
    EXPECT_EQ(service->stat(scratch_.string(), {}).kind, RemoteEntry::Kind::directory);
}

TEST_F(ServerSSHServicesThroughConnectorTest, SessionThroughTheJumpHostReachesTheSecondServer)
{
    // Taken before the tunnel opens, so the forwarding line it causes lies after this mark.
    const auto logStart = test::logSize(log_);
    const Endpoint scpTarget = target(TransferProtocol::scp);
    openTunnel(scpTarget);

    // Works only after openTunnel: this route goes through the tunnel the connector holds for that
    // endpoint.
    const HostIdentity identity = connector_.probe(scpTarget, ProbeRoute::throughTunnel);
    EXPECT_EQ(identity.fingerprint, targetFingerprint());
    const auto service = connector_.authenticateExpecting(
        scpTarget, user_, key(), ConnectOptions{.allowsRemoteCommands = true}, identity);
    // An absolute path shows that the session answers requests, beyond having signed in.
    EXPECT_EQ(service->homeDirectory({}).front(), '/');
    EXPECT_TRUE(test::eventually(
        [&] { return test::logSince(log_, logStart).find(directTcpipLine()) != std::string::npos; }));
}

TEST_F(ServerSSHServicesThroughConnectorTest, RefusedForwardingGivesTheTunnelsError)
{
    const Endpoint elsewhere{host_, port_, TransferProtocol::sftp}; // the jump host will not forward there
    const auto error = test::caught<TransferError>([&] { openTunnel(elsewhere); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->category(), TransferErrorCategory::protocolFailure);
    const std::string operation = "open a connection to " + host_ + ":" + std::to_string(port_) +
                                  " through the jump host (does it allow TCP forwarding?): ";
    // The connector must pass on the forwarding error with its wording intact at the start; the
    // rest of the text is not compared.
    EXPECT_EQ(error->message().rfind(operation, 0), 0u) << error->message();
    // No tunnel is kept for it, so nothing would ever be reached through one.
    EXPECT_TRUE(test::caught<TransferError>([&] { connector_.probe(elsewhere, ProbeRoute::throughTunnel); }));
}

TEST_F(ServerSSHServicesThroughConnectorTest, ShellOpensWithTheSizeAsked)
{
    const HostIdentity identity = connector_.probe(jump(), ProbeRoute::direct);
    // Columns come before rows here, but stty prints rows first, so 91 by 33 is answered as "33
    // 91".
    const auto shell = connector_.authenticateShellExpecting(jump(), user_, key(), 91, 33, identity);
    // The terminal echoes this line as "size:$(stty", which cannot match "size:33 91:", so only
    // the real answer ends the loop.
    const std::string command = "echo size:$(stty size):\n";
    shell->send(std::vector<std::uint8_t>(command.begin(), command.end()));
    std::string output;
    // The answer may be split over several chunks, so the search runs over everything read so far.
    while (output.find("size:33 91:") == std::string::npos) {
        const auto chunk = shell->nextOutput({});
        // An empty result means the output has ended; the check after the loop then fails and
        // shows what was read.
        if (!chunk)
            break;
        output.append(chunk->begin(), chunk->end());
    }
    EXPECT_NE(output.find("size:33 91:"), std::string::npos) << output;
    shell->close();
}

} // namespace
} // namespace corvane
