// Connects to servers that accept and then say nothing: each ends at the library's time-out with the words
// that the server did not answer, and a stop ends it at once, its socket shut and nothing of it left.

#include "SFTPAdapter/SFTPConnector.h"
#include "tests/SFTPAdapter/ErrorCapture.h"
#include "tests/SFTPAdapter/ScriptedSSHServer.h"
#include "tests/SFTPAdapter/TestServiceFactory.h"
#include "tests/support/Eventually.h"
#include "tests/support/QuietPeer.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace corvane {
namespace {

using namespace std::chrono_literals;

SFTPConnector connectorWith(std::chrono::milliseconds libraryTimeout)
{
    SFTPConnectorSettings settings;
    settings.timeouts.session = libraryTimeout;
    return SFTPConnector(std::make_shared<test::TestServiceFactory>(), settings);
}

// So long that a stop that did not shut the socket would leave the test hanging, not passing.
constexpr std::chrono::hours outlastingEveryTest{1};

Endpoint loopback(std::uint16_t port)
{
    return Endpoint{"127.0.0.1", port, TransferProtocol::sftp};
}

// The error of `call` run on a thread of its own with a stop source, stopped once `ready` has come.
template <typename Call> TransferError errorWhenStopped(std::shared_future<void> ready, Call call)
{
    std::stop_source stop;
    auto running =
        std::async(std::launch::async, [&] { return test::errorOf([&] { call(stop.get_token()); }); });
    ready.wait();
    stop.request_stop();
    return running.get();
}

struct SilentPeerCase {
    const char *name;
    const char *greeting;
    friend void PrintTo(const SilentPeerCase &row, std::ostream *out) { *out << row.name; }
};

class SilentSSHServerTest : public testing::TestWithParam<SilentPeerCase> {};

TEST_P(SilentSSHServerTest, HandshakeEndsAtTheLibraryTimeOutSayingTheServerDidNotAnswer)
{
    test::QuietPeer peer(GetParam().greeting);
    SFTPConnector connector = connectorWith(1s);
    const TransferError error =
        test::errorOf([&] { connector.probe(loopback(peer.port()), ProbeRoute::direct); });
    EXPECT_EQ(error.category(), TransferErrorCategory::timedOut);
    EXPECT_EQ(error.message(), "the server 127.0.0.1 did not answer within 1 s");
    EXPECT_EQ(error.protocolCode(), "libssh2:-9") << "the library's code stays for the log";
    peer.clientLeft().wait(); // the failed handshake kept nothing open
}

TEST_P(SilentSSHServerTest, StopEndsTheHandshakeAtOnceAndShutsItsSocket)
{
    test::QuietPeer peer(GetParam().greeting);
    SFTPConnector connector = connectorWith(outlastingEveryTest);
    // Once the client's banner has arrived, the handshake waits for the server's.
    const TransferError error = errorWhenStopped(peer.clientSpoke(), [&](std::stop_token stop) {
        connector.probe(loopback(peer.port()), ProbeRoute::direct, stop);
    });
    EXPECT_EQ(error.category(), TransferErrorCategory::cancelled) << error.message();
    peer.clientLeft().wait();
}

INSTANTIATE_TEST_SUITE_P(Peers, SilentSSHServerTest,
                         testing::Values(SilentPeerCase{"SaysNothing", ""},
                                         SilentPeerCase{"StopsHalfwayThroughItsBanner", "SSH-2.0-Open"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(SilentSSHServerTest, AProbeJoinedToAStoppedOneMakesItsOwn)
{
    test::QuietPeer peer;
    SFTPConnector connector = connectorWith(2s);
    std::stop_source first;
    auto stopped = std::async(std::launch::async, [&] {
        return test::errorOf(
            [&] { connector.probe(loopback(peer.port()), ProbeRoute::direct, first.get_token()); });
    });
    peer.clientSpoke().wait();
    auto joined = std::async(std::launch::async, [&] {
        return test::errorOf([&] { connector.probe(loopback(peer.port()), ProbeRoute::direct); });
    });
    first.request_stop();
    EXPECT_EQ(stopped.get().category(), TransferErrorCategory::cancelled);
    // The other probe, joined or not, is not ended by someone else's stop: its own connection (which the
    // peer never accepts) runs into the time-out.
    EXPECT_EQ(joined.get().category(), TransferErrorCategory::timedOut);
}

// A server that completes the handshake and then hangs at the sign-in.
class SilentSignInTest : public testing::Test {
protected:
    std::shared_ptr<FileService> signIn(SFTPConnector &connector, const Endpoint &endpoint,
                                        std::stop_token stop = {})
    {
        const HostIdentity identity = connector.probe(endpoint, ProbeRoute::direct);
        return connector.authenticateExpecting(endpoint, "tester", credential::Password{"secret"}, {},
                                               identity, std::move(stop));
    }

    // Waits until the server has logged the sign-in's first request (it logs the connection before).
    static void awaitSignIn(const test::ScriptedSSHServer &server)
    {
        EXPECT_TRUE(test::eventually([&] { return server.connectionCount() >= 2; }));
    }
};

TEST_F(SilentSignInTest, EndsAtTheLibraryTimeOutSayingTheServerDidNotAnswer)
{
    CORVANE_START_SCRIPTED_SERVER(server, "silent-sign-in");
    SFTPConnector connector = connectorWith(3s);
    const TransferError error = test::errorOf([&] { signIn(connector, loopback(server.port())); });
    EXPECT_EQ(error.category(), TransferErrorCategory::timedOut);
    EXPECT_EQ(error.message(), "the server 127.0.0.1 did not answer within 3 s");
}

TEST_F(SilentSignInTest, StopEndsTheSignInAtOnce)
{
    CORVANE_START_SCRIPTED_SERVER(server, "silent-sign-in");
    SFTPConnector connector = connectorWith(outlastingEveryTest);
    std::promise<void> signingIn;
    std::jthread watcher([&] {
        awaitSignIn(server);
        signingIn.set_value();
    });
    const TransferError error = errorWhenStopped(signingIn.get_future().share(), [&](std::stop_token stop) {
        signIn(connector, loopback(server.port()), stop);
    });
    EXPECT_EQ(error.category(), TransferErrorCategory::cancelled) << error.message();
}

} // namespace
} // namespace corvane
