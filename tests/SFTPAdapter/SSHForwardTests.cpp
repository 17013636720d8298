/*
 * Runs SSH sessions through a jump host and checks how the tunnel starts, carries data and ends.
 * SSHForward::open takes over a signed-in jump connection and returns a socket on which a second
 * SSH session can run, while a named bridge thread moves the bytes. The tests watch that thread by
 * name and read both servers' logs, noting a log's size first so that only later lines count.
 * Thread and log changes come from elsewhere, so they are polled for.
 */
#include "SFTPAdapter/SSHForward.h"
#include "SFTPAdapter/SSHHostIdentity.h"
#include "TransferCore/ThreadName.h"
#include "tests/SFTPAdapter/SSHTestServer.h"
#include "tests/support/CaughtError.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

class ServerTunnelTest : public test::JumpTargetServerTest {
protected:
    // threadsNamed compares whole names, so the expected name goes through osThreadName before it
    // is looked up.
    std::string tunnelThread() const { return osThreadName("app.corvane.tunnel." + targetHost_); }
};

TEST_F(ServerTunnelTest, SessionThroughTheJumpHostReachesTheSecondServerAndEndsWithIt)
{
    const auto mainLogStart = test::logSize(log_);
    const auto targetLogStart = test::logSize(targetLog_);
    SSHConnection jump = signedIn();
    // Read before the connection is moved into the tunnel; the port later picks this connection's
    // disconnect line out of the shared log.
    const int jumpPort = test::localPort(jump.socket());
    const std::size_t threadsBefore = test::threadsNamed(tunnelThread());

    UniqueSocket tunnel = SSHForward::open(std::move(jump), targetHost_, targetPort_);
    // The thread names itself as it starts.
    EXPECT_TRUE(test::eventually([&] { return test::threadsNamed(tunnelThread()) == threadsBefore + 1; }));
    {
        // The inner scope matters: leaving it destroys the target session, which is the event the
        // checks after it wait for.
        SSHConnection target = signedIn(targetHost_, targetPort_, std::move(tunnel));
        EXPECT_EQ(hostIdentity(target.session()).fingerprint, targetFingerprint());

        // Far more than the bridge buffers, so both directions of back-pressure are passed through.
        const auto listing = test::execute(target.session(), "seq 1 1500000; echo $SSH_CONNECTION");
        EXPECT_EQ(listing.exitCode, 0);
        std::string expected;
        // The numbers and their line feeds come to 10,888,896 bytes, all of which must arrive in
        // order.
        for (int i = 1; i <= 1500000; ++i)
            expected += std::to_string(i) + "\n";
        EXPECT_EQ(listing.standardOutput.substr(0, expected.size()), expected);
        // SSH_CONNECTION ends with the server's address and port as that server sees them, so this
        // shows which sshd ran the command.
        EXPECT_NE(listing.standardOutput.find(" " + targetHost_ + " " + std::to_string(targetPort_) + "\n"),
                  std::string::npos);
    }

    EXPECT_TRUE(test::eventually(
        [&] { return test::logSince(log_, mainLogStart).find(directTcpipLine()) != std::string::npos; }));
    EXPECT_TRUE(test::eventually([&] {
        const std::string targetLog = test::logSince(targetLog_, targetLogStart);
        return targetLog.find("Connection from 127.0.0.1 port") != std::string::npos &&
               targetLog.find("Accepted publickey for " + user_) != std::string::npos;
    }));

    // The target's session ended, closing its end of the pair: the bridge takes the jump connection down.
    EXPECT_TRUE(test::eventually([&] {
        return test::logSince(log_, mainLogStart).find(test::disconnectedDone(jumpPort)) != std::string::npos;
    }));
    EXPECT_TRUE(test::eventually([&] { return test::threadsNamed(tunnelThread()) == threadsBefore; }));
}

TEST_F(ServerTunnelTest, ClosingTheCallersEndEndsTheTunnelAndDisconnectsFromTheJumpHost)
{
    const auto mainLogStart = test::logSize(log_);
    SSHConnection jump = signedIn();
    const int jumpPort = test::localPort(jump.socket());

    UniqueSocket tunnel = SSHForward::open(std::move(jump), targetHost_, targetPort_);
    // No SSH session ever ran on this socket, so closing it is all that tells the bridge to stop.
    tunnel.reset();

    EXPECT_TRUE(test::eventually([&] {
        return test::logSince(log_, mainLogStart).find(test::disconnectedDone(jumpPort)) != std::string::npos;
    }));
}

TEST_F(ServerTunnelTest, RefusedForwardingGivesTheMappedErrorAndStartsNoBridge)
{
    // An earlier test's bridge may still be ending: start from none.
    const std::string bridgeThread = osThreadName("app.corvane.tunnel.127.0.0.1");
    ASSERT_TRUE(test::eventually([&] { return test::threadsNamed(bridgeThread) == 0; }));
    // The main sshd forwards only to the jump target, so asking for its own port is refused.
    const auto error = test::caught<TransferError>([&] { SSHForward::open(signedIn(), "127.0.0.1", port_); });

    ASSERT_TRUE(error);
    EXPECT_EQ(error->category(), TransferErrorCategory::protocolFailure);
    EXPECT_EQ(error->protocolCode(), "libssh2:" + std::to_string(LIBSSH2_ERROR_CHANNEL_FAILURE));
    const std::string operation = "open a connection to 127.0.0.1:" + std::to_string(port_) +
                                  " through the jump host (does it allow TCP forwarding?): ";
    // Only our part of the message is compared; whatever follows the prefix is left open.
    EXPECT_EQ(error->message().substr(0, operation.size()), operation) << error->message();
    EXPECT_FALSE(error->side());
    // An exact zero means something only because the wait above saw none left.
    EXPECT_EQ(test::threadsNamed(bridgeThread), 0U);
}

} // namespace
} // namespace corvane
