// FTP and FTPS servers that accept and never greet: the first request ends at the connect time-out with the
// words that the server did not answer, a listing makes one attempt (so it ends within the time its words
// name), and a stop ends it without waiting for the time-out. A port where nothing listens says so.

#include "FTPAdapter/FTPSession.h"
#include "tests/support/CaughtError.h"
#include "tests/support/QuietPeer.h"
#include "tests/support/SilentAcceptor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace corvane {
namespace {

using namespace std::chrono_literals;

struct SilentFtpCase {
    const char *name;
    TransferProtocol protocol;
    friend void PrintTo(const SilentFtpCase &row, std::ostream *out) { *out << row.name; }
};

class SilentFtpServerTest : public testing::TestWithParam<SilentFtpCase> {
protected:
    std::shared_ptr<FTPSession> sessionWith(FTPTimeouts timeouts) const
    {
        return FTPSession::create(Endpoint{"127.0.0.1", peer.port(), GetParam().protocol},
                                  FTPCredentials{"tester", "secret", std::nullopt}, timeouts);
    }

    test::QuietPeer peer;
};

TEST_P(SilentFtpServerTest, FirstRequestEndsAtTheConnectTimeOutSayingTheServerDidNotAnswer)
{
    const auto session = sessionWith(FTPTimeouts{1s, 5s});
    const auto error = test::caught<TransferError>([&] { session->homeDirectory({}); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->category(), TransferErrorCategory::timedOut) << error->message();
    EXPECT_EQ(error->message(), "the server 127.0.0.1 did not answer within 1 s");
    EXPECT_EQ(error->protocolCode(), "curl:28") << "the library's code stays for the log";
}

TEST_P(SilentFtpServerTest, AListingMakesOneAttemptAndEndsWithinTheTimeItsWordsName)
{
    const test::SilentAcceptor silent;
    const auto session =
        FTPSession::create(Endpoint{"127.0.0.1", silent.port(), GetParam().protocol},
                           FTPCredentials{"tester", "secret", std::nullopt}, FTPTimeouts{2s, 5s});
    const auto started = std::chrono::steady_clock::now();
    const auto error = test::caught<TransferError>([&] { session->listDirectory("/", {}); });
    const auto waited = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), "the server 127.0.0.1 did not answer within 2 s");
    EXPECT_EQ(silent.accepted(), 1u) << "MLSD went unanswered; LIST would only wait as long again";
    // A second attempt would take 4 s.
    EXPECT_LT(waited, 3500ms);
}

TEST_P(SilentFtpServerTest, StopEndsTheWaitForTheGreeting)
{
    // So long that a stop that went unnoticed would leave the test hanging, not passing.
    const auto session = sessionWith(FTPTimeouts{std::chrono::hours(1), std::chrono::hours(1)});
    std::stop_source stop;
    auto running = std::async(std::launch::async, [&] {
        return test::caught<TransferError>([&] { session->homeDirectory(stop.get_token()); });
    });
    peer.connected().wait();
    stop.request_stop();
    const auto error = running.get();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->category(), TransferErrorCategory::cancelled) << error->message();
}

TEST_P(SilentFtpServerTest, AClosedPortSaysNothingListensThere)
{
    std::uint16_t port = 0;
    ::close(test::listenOnLoopback(port));
    const auto session = FTPSession::create(Endpoint{"127.0.0.1", port, GetParam().protocol},
                                            FTPCredentials{"tester", "secret", std::nullopt});
    const auto error = test::caught<TransferError>([&] { session->listDirectory("/", {}); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->category(), TransferErrorCategory::network);
    EXPECT_EQ(error->cause(), FailureCause::refused("127.0.0.1", port));
}

INSTANTIATE_TEST_SUITE_P(Protocols, SilentFtpServerTest,
                         testing::Values(SilentFtpCase{"Ftp", TransferProtocol::ftp},
                                         SilentFtpCase{"FtpsExplicit", TransferProtocol::ftpsExplicit},
                                         SilentFtpCase{"FtpsImplicit", TransferProtocol::ftpsImplicit}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace corvane
