/*
 * Tests dial, which goes through a list of resolved addresses until one connects and returns a
 * blocking socket with its time-outs set. Listeners on this machine play addresses that accept,
 * refuse or never answer. The addresses alone decide where the connection goes; the host name and
 * port passed along turn up in the errors. When no address connects, the cause in the error tells
 * refusals from silence, and a stop ends the wait early as a cancellation.
 */
#include "SFTPAdapter/SSHDial.h"
#include "TransferCore/TransferError.h"
#include "tests/SFTPAdapter/ErrorCapture.h"
#include "tests/SFTPAdapter/LoopbackListener.h"
#include "tests/support/Eventually.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/tcp.h>

#include <cstdio>
#include <fstream>
#include <future>
#include <limits>
#include <thread>

namespace corvane {
namespace {

using namespace std::chrono_literals;

// The deadline limits the connecting; the fixed 20 s after it is the time-out set on a connected
// socket, which plays no part in a failed dial.
TransferError dialError(const std::vector<ResolvedAddress> &addresses,
                        std::chrono::milliseconds deadline = 20s)
{
    return test::errorOf([&] { dial(addresses, "server.example", 2222, deadline, 20s); });
}

TEST(SSHDialTest, EmptyAddressListFailsAtOnce)
{
    const TransferError error = dialError({});
    EXPECT_EQ(error.category(), TransferErrorCategory::network);
    EXPECT_EQ(error.protocolCode(), std::nullopt);
    EXPECT_EQ(error.message(), "could not connect to server.example:2222");
}

TEST(SSHDialTest, RefusedAddressIsLeftForTheNextOne)
{
    test::SilentListener listener;
    // The closed port comes first, so the dial succeeds only by moving on. Deadline and socket
    // time-out differ, 20 s and 7 s, so the checks below show which one reached the socket.
    const UniqueSocket socket = dial({test::loopbackAddress(test::closedPort()), listener.address()},
                                     "server.example", 2222, 20s, 7s);
    ASSERT_TRUE(socket.isOpen());

    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    ASSERT_EQ(::getpeername(socket.get(), reinterpret_cast<sockaddr *>(&peer), &length), 0);
    EXPECT_EQ(ntohs(peer.sin_port), listener.port());

    // The send and receive time-outs checked below limit blocking calls only, so a socket left
    // non-blocking would make them useless.
    EXPECT_EQ(::fcntl(socket.get(), F_GETFL) & O_NONBLOCK, 0) << "the socket is blocking again";
    int noDelay = 0;
    // getsockopt overwrites the length with the size it returned, so it is set anew for each type
    // of value.
    length = sizeof noDelay;
    ::getsockopt(socket.get(), IPPROTO_TCP, TCP_NODELAY, &noDelay, &length);
    EXPECT_NE(noDelay, 0);
    timeval timeout{};
    length = sizeof timeout;
    ::getsockopt(socket.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, &length);
    EXPECT_EQ(timeout.tv_sec, 7);
    ::getsockopt(socket.get(), SOL_SOCKET, SO_SNDTIMEO, &timeout, &length);
    EXPECT_EQ(timeout.tv_sec, 7);
}

TEST(SSHDialTest, AddressThatNeverAnswersFailsAtTheDeadline)
{
    test::UnansweringListener unanswering;
    const TransferError error = dialError({unanswering.address()}, 300ms);
    EXPECT_EQ(error.category(), TransferErrorCategory::network);
    EXPECT_EQ(error.message(), "could not connect to server.example:2222");
    EXPECT_EQ(error.cause(), FailureCause::timedOutAfter(1)) << "the deadline in whole seconds, rounded up";
}

TEST(SSHDialTest, EveryAddressRefusingSaysNothingListensOnThePort)
{
    const TransferError refused = dialError({test::loopbackAddress(test::closedPort())});
    EXPECT_EQ(refused.category(), TransferErrorCategory::network);
    EXPECT_EQ(refused.cause(), FailureCause::refused("server.example", 2222));

    test::UnansweringListener unanswering;
    // The first address refuses at once and the second stays silent until the 300 ms are over. A
    // refusal is reported only if every address refused.
    const TransferError mixed =
        dialError({test::loopbackAddress(test::closedPort()), unanswering.address()}, 300ms);
    EXPECT_EQ(mixed.cause(), FailureCause::timedOutAfter(1))
        << "one address did not refuse, it never answered";
}

// How many connections to `port` on this machine wait for their answer (SYN_SENT in the kernel's table).
int connectsWaitingOn(std::uint16_t port)
{
    char remote[16];
    // The table writes ports as four upper-case hexadecimal digits after a colon: port 2222
    // becomes :08AE.
    std::snprintf(remote, sizeof remote, ":%04X", port);
    std::ifstream table("/proc/net/tcp");
    int count = 0;
    // Takes the first four columns of each row, and the ignore below drops the rest. The heading
    // row is read the same way, but its words match neither the port nor the state, so it adds
    // nothing.
    for (std::string slot, local, peer, state; table >> slot >> local >> peer >> state;) {
        count += peer.ends_with(remote) && state == "02";
        table.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
    return count;
}

TEST(SSHDialTest, StopEndsTheWaitForAnAddressThatNeverAnswers)
{
    test::UnansweringListener unanswering;
    // The listener's port may already have connections waiting, so they are counted before the
    // dial starts. Only a higher number later proves that the dial's own connection is there.
    const int fillersWaiting = connectsWaitingOn(unanswering.port());
    std::stop_source stop;
    // A deadline that outlasts the test: only the stop can end the wait.
    auto dialling = std::async(std::launch::async, [&] {
        return test::errorOf(
            [&] { dial({unanswering.address()}, "server.example", 2222, 1h, 20s, stop.get_token()); });
    });
    // The kernel's table announces nothing: it is looked at until the dial's connection waits in it.
    ASSERT_TRUE(test::eventually([&] { return connectsWaitingOn(unanswering.port()) > fillersWaiting; }));
    // Sent only once the connection is seen waiting; an earlier stop could end the dial before it
    // reached the wait this test is about.
    stop.request_stop();
    EXPECT_EQ(dialling.get().category(), TransferErrorCategory::cancelled);
}

} // namespace
} // namespace corvane
