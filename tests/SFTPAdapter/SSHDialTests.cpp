#include "SFTPAdapter/SSHDial.h"
#include "TransferCore/TransferError.h"
#include "tests/SFTPAdapter/ErrorCapture.h"
#include "tests/SFTPAdapter/LoopbackListener.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/tcp.h>

namespace corvane {
namespace {

using namespace std::chrono_literals;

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
    const UniqueSocket socket = dial({test::loopbackAddress(test::closedPort()), listener.address()},
                                     "server.example", 2222, 20s, 7s);
    ASSERT_TRUE(socket.isOpen());

    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    ASSERT_EQ(::getpeername(socket.get(), reinterpret_cast<sockaddr *>(&peer), &length), 0);
    EXPECT_EQ(ntohs(peer.sin_port), listener.port());

    EXPECT_EQ(::fcntl(socket.get(), F_GETFL) & O_NONBLOCK, 0) << "the socket is blocking again";
    int noDelay = 0;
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
}

} // namespace
} // namespace corvane
