// The SFTP bridge against the test sshd, reached directly or through a relay that can freeze: stalls,
// cancellation, a close that cuts operations short, keep-alives and the goodbye at the end.

#include "tests/SFTPAdapter/ErrorCapture.h"
#include "tests/SFTPAdapter/SftpFreezableRelay.h"
#include "tests/SFTPAdapter/SftpTestServer.h"
#include "tests/support/Eventually.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <ostream>
#include <thread>

namespace corvane {
namespace {

using namespace std::chrono_literals;
using test::errorOf;

constexpr auto shortStallLimit = 2s;

std::uintmax_t sizeOf(const std::string &path)
{
    std::error_code ignored;
    return std::filesystem::file_size(path, ignored);
}

// The lines the sshd log gained since `from` bytes.
std::vector<std::string> logLinesSince(const std::string &log, std::uintmax_t from)
{
    std::ifstream in(log);
    in.seekg(static_cast<std::streamoff>(from));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::size_t countContaining(const std::vector<std::string> &lines, const std::string &text)
{
    return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string &line) {
        return line.find(text) != std::string::npos;
    }));
}

void expectClosed(const TransferError &error)
{
    EXPECT_EQ(error.category(), TransferErrorCategory::network);
    EXPECT_EQ(error.message(), "the connection is closed");
}

class ServerSftpBridgeTests : public test::SftpServerTest {
protected:
    // A second session on the same server, through a relay that the test can freeze.
    std::shared_ptr<SFTPSession> sessionThroughRelay(std::chrono::milliseconds stallLimit = shortStallLimit,
                                                     ServerCommands commands = ServerCommands::notAllowed)
    {
        relay.emplace(static_cast<std::uint16_t>(server.port));
        SFTPBridgeSettings settings;
        settings.stallLimit = stallLimit;
        return test::openSftpSession(server, relay->port(), settings, commands);
    }

    std::optional<test::FreezableRelay> relay;
};

TEST_F(ServerSftpBridgeTests, QueueCarriesTheGivenLabel)
{
    EXPECT_EQ(session->label().rfind("app.corvane.sftp." + server.host + ".", 0), 0u);
    const auto other = test::openSftpSession(server, server.port);
    EXPECT_NE(other->label(), session->label());
}

TEST_F(ServerSftpBridgeTests, AServerThatStopsAnsweringFailsTheOperationAndClosesTheConnection)
{
    const std::string file = folder->makeFile("f", "x");
    auto frozen = sessionThroughRelay();
    EXPECT_EQ(frozen->stat(file, {}).size, 1);
    relay->freeze();

    const auto started = std::chrono::steady_clock::now();
    const TransferError stalled = errorOf([&] { frozen->stat(file, {}); });
    EXPECT_GE(std::chrono::steady_clock::now() - started, shortStallLimit);
    EXPECT_EQ(stalled.category(), TransferErrorCategory::network);
    EXPECT_EQ(stalled.protocolCode(), std::nullopt);
    EXPECT_EQ(stalled.message(), "the connection stopped responding");

    expectClosed(errorOf([&] { frozen->listDirectory(folder->path(), {}); }));
    EXPECT_EQ(session->stat(file, {}).size, 1); // other connections are untouched
}

TEST_F(ServerSftpBridgeTests, ACutConnectionIsANetworkFailureEvenAfterTheServerRefusedARequest)
{
    // An upload's course: the target is checked (and missing), the file opened, then the server goes away.
    const std::string target = *folder / "f";
    auto cutOff = sessionThroughRelay();
    EXPECT_EQ(errorOf([&] { cutOff->stat(target, {}); }).protocolCode(), "sftp:2");
    auto writer = cutOff->openWriter(target, 0, {});
    relay->stop();

    const TransferError dropped = errorOf([&] {
        writer->write(Bytes(1 << 20, 'x'), {});
        writer->finish({});
    });
    EXPECT_EQ(dropped.category(), TransferErrorCategory::network) << dropped.message();
    EXPECT_EQ(dropped.protocolCode().value_or("").rfind("libssh2:", 0), 0u) << dropped.message();
}

TEST_F(ServerSftpBridgeTests, AWriterWhoseServerStopsAnsweringStalls)
{
    auto frozen = sessionThroughRelay();
    auto writer = frozen->openWriter(*folder / "f", 0, {});
    writer->write(Bytes(1 << 20, 'x'), {});
    relay->freeze();
    const TransferError stalled = errorOf([&] {
        for (int index = 0; index < 64; ++index)
            writer->write(Bytes(1 << 20, 'x'), {});
    });
    EXPECT_EQ(stalled.message(), "the connection stopped responding");
    expectClosed(errorOf([&] { writer->finish({}); }));
}

TEST_F(ServerSftpBridgeTests, AStoppedReadThatWaitsIsCancelledAndClosesTheConnection)
{
    const std::string file = folder->makeFile("f", std::string(10 << 20, 'x'));
    auto frozen = sessionThroughRelay();
    auto reader = frozen->openReader(file, 0, {});
    relay->freeze();

    std::stop_source stop;
    auto reading = std::async(std::launch::async, [&] {
        return errorOf([&] {
            for (;;)
                reader->read(1 << 20, stop.get_token());
        });
    });
    std::this_thread::sleep_for(300ms); // the scenario: the stop comes while reads wait
    stop.request_stop();
    EXPECT_EQ(reading.get().category(), TransferErrorCategory::cancelled); // not the stall, 2 s on
    expectClosed(errorOf([&] { frozen->stat(file, {}); }));
}

// Past the first mebibyte a reader reads ahead and a writer writes behind on a thread of their own: a stop
// while the caller waits for that thread ends the caller's wait at once as cancelled, and the connection does
// not go on (the read's wait is cancelled; a write waiting for the socket to take its bytes stalls).
TEST_F(ServerSftpBridgeTests, AStopWhileTheCallerWaitsOnTheReadsAheadOrWritesBehindCancels)
{
    const std::string file = folder->makeFile("f", std::string(64 << 20, 'x'));
    for (const bool reading : {true, false}) {
        SCOPED_TRACE(reading ? "reads ahead" : "writes behind");
        auto frozen = sessionThroughRelay();
        std::unique_ptr<ByteReader> reader = reading ? frozen->openReader(file, 0, {}) : nullptr;
        std::unique_ptr<ByteWriter> writer = reading ? nullptr : frozen->openWriter(*folder / "g", 0, {});
        const Bytes mebibyte(1 << 20, 'y');
        for (int index = 0; index < 4; ++index) // past the first mebibyte: the thread runs
            reading ? (void)reader->read(1 << 20, {}) : writer->write(mebibyte, {});
        relay->freeze();

        std::stop_source stop;
        auto moving = std::async(std::launch::async, [&] {
            return errorOf([&] {
                for (;;)
                    reading ? (void)reader->read(1 << 20, stop.get_token())
                            : writer->write(mebibyte, stop.get_token());
            });
        });
        std::this_thread::sleep_for(300ms); // the scenario: the stop comes while the caller waits
        stop.request_stop();
        EXPECT_EQ(moving.get().category(), TransferErrorCategory::cancelled); // not the stall, 2 s on
        EXPECT_EQ(errorOf([&] { frozen->stat(file, {}); }).category(), TransferErrorCategory::network);
    }
}

TEST_F(ServerSftpBridgeTests, OperationsThatAreNotCancellableIgnoreTheStop)
{
    const std::string file = folder->makeFile("f", "x");
    std::stop_source stop;
    stop.request_stop();
    EXPECT_EQ(session->stat(file, stop.get_token()).size, 1);
    EXPECT_EQ(session->listDirectory(folder->path(), stop.get_token()).size(), 1u);
    EXPECT_EQ(session->stat(file, {}).size, 1);
}

// An operation that a close cuts short while it waits for the server.
struct CutShort {
    const char *name;
    // Runs before the relay freezes; gives back the operation that runs while it is frozen.
    std::function<std::function<void()>(SFTPSession &, const test::ScratchFolder &)> prepare;
    // The server's bytes the relay passes to the operation before it freezes.
    std::size_t bytesBeforeFreezing = 0;
};

void PrintTo(const CutShort &row, std::ostream *out)
{
    *out << row.name;
}

constexpr int foldersEntries = 4000;

const CutShort cutShortOperations[] = {
    // Frozen amid the answers of the folder's reads, which come after its open: the listing holds a folder
    // handle that it closes on its way out.
    {"ListingWithItsFolderOpen",
     [](SFTPSession &session, const test::ScratchFolder &folder) -> std::function<void()> {
         const std::string many = folder.makeFolder("many");
         for (int index = 0; index < foldersEntries; ++index)
             std::ofstream(many + "/an-entry-with-a-longish-name-" + std::to_string(index));
         return [&session, many] { session.listDirectory(many, {}); };
     },
     64 * 1024},
    {"Read",
     [](SFTPSession &session, const test::ScratchFolder &folder) -> std::function<void()> {
         std::shared_ptr<ByteReader> reader = session.openReader(folder.makeFile("f", "content"), 0, {});
         return [reader] { reader->read(1 << 20, {}); };
     }},
    {"Write",
     [](SFTPSession &session, const test::ScratchFolder &folder) -> std::function<void()> {
         std::shared_ptr<ByteWriter> writer = session.openWriter(folder / "written", 0, {});
         return [writer] {
             for (;;)
                 writer->write(Bytes(1 << 20, 'x'), {});
         };
     }},
    // Opening the command's channel keeps the connection's turn through its waits (the session may run
    // commands).
    {"ServerDigest",
     [](SFTPSession &session, const test::ScratchFolder &folder) -> std::function<void()> {
         const std::string file = folder.makeFile("f", "content");
         return [&session, file] { session.checksum(file, std::nullopt, {}); };
     }},
};

class ServerSftpCloseTests : public ServerSftpBridgeTests, public testing::WithParamInterface<CutShort> {};

// The connection is closed while the operation waits for an answer that the frozen relay holds up: the
// operation ends with "the connection is closed" (not the stall, which the default limit puts 30 s on), the
// close returns once it is out, and nothing touches the freed session.
TEST_P(ServerSftpCloseTests, AnOperationInFlightEndsWithTheConnectionClosed)
{
    auto closing = sessionThroughRelay(SFTPBridgeSettings{}.stallLimit, ServerCommands::allowed);
    const std::function<void()> operation = GetParam().prepare(*closing, *folder);
    relay->freezeAfter(GetParam().bytesBeforeFreezing);
    auto running = std::async(std::launch::async, [&] { return errorOf(operation); });
    test::eventually([&] { return relay->frozen() && relay->holdsBytes(); }, 20s);
    ASSERT_TRUE(relay->frozen() && relay->holdsBytes()) << "the operation's request or answer is held up";

    closing->close();
    expectClosed(running.get());
    EXPECT_TRUE(closing->connectionEnded());
    expectClosed(errorOf([&] { closing->stat(folder->path(), {}); }));
}

INSTANTIATE_TEST_SUITE_P(Operations, ServerSftpCloseTests, testing::ValuesIn(cutShortOperations),
                         [](const testing::TestParamInfo<CutShort> &row) { return row.param.name; });

class ServerSftpKeepAliveTests : public test::SftpServerTest {
protected:
    SFTPBridgeSettings settings() const override
    {
        SFTPBridgeSettings quick;
        quick.keepAliveInterval = 1s;
        return quick;
    }
};

TEST_F(ServerSftpKeepAliveTests, AnIdleSessionSendsKeepAlives)
{
    session->homeDirectory({}); // the session is up and idle from here
    const std::uintmax_t before = sizeOf(server.log);
    std::this_thread::sleep_for(3500ms); // keep-alives come on their own clock: time is what is checked
    EXPECT_GE(
        countContaining(logLinesSince(server.log, before), "server_input_global_request: rtype keepalive@"),
        2u);
}

TEST_F(ServerSftpBridgeTests, ClosingAndLettingGoSayGoodbyeWithClosing)
{
    const std::uintmax_t before = sizeOf(server.log);
    session->close();
    auto other = test::openSftpSession(server, server.port);
    other.reset(); // the last reference: closed gracefully in the background
    test::eventually([&] { return countContaining(logLinesSince(server.log, before), ":11: closing") >= 2; },
                     5s, 50ms);
    EXPECT_GE(countContaining(logLinesSince(server.log, before), ":11: closing"), 2u);
}

} // namespace
} // namespace corvane
