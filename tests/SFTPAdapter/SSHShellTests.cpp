#include "SFTPAdapter/SSHShell.h"
#include "TransferCore/ThreadName.h"
#include "tests/SFTPAdapter/SSHTestServer.h"

#include <gtest/gtest.h>

#include <cctype>
#include <condition_variable>
#include <optional>

namespace corvane {
namespace {

using namespace std::chrono_literals;

std::vector<std::uint8_t> bytesOf(const std::string &text)
{
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

// Reads the shell's output until `done` holds for all that was read, the output ends, or 20 s pass (so a
// broken shell fails the test instead of hanging it). Returns what was read and whether the output ended.
struct Reading {
    std::string text;
    bool ended = false;
};

Reading readUntil(InteractiveShell &shell, const std::function<bool(const std::string &)> &done)
{
    std::stop_source patience;
    std::jthread watchdog([&patience](std::stop_token finished) {
        std::mutex mutex;
        std::condition_variable_any wake;
        std::unique_lock lock(mutex);
        if (!wake.wait_for(lock, finished, 20s, [] { return false; }) && !finished.stop_requested())
            patience.request_stop();
    });
    Reading reading;
    while (!done(reading.text)) {
        const auto chunk = shell.nextOutput(patience.get_token());
        if (!chunk) {
            reading.ended = !patience.stop_requested();
            break;
        }
        reading.text.append(chunk->begin(), chunk->end());
    }
    return reading;
}

bool contains(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

class ServerShellTest : public test::SSHServerTest {
protected:
    // What `stty size` answers, read after a marker so that the echoed command line does not count.
    std::string terminalSize(InteractiveShell &shell)
    {
        const std::string marker = "size-" + std::to_string(++asked_);
        shell.send(bytesOf("echo " + marker + ":$(stty size):\n"));
        const auto answer = [&marker](const std::string &text) -> std::optional<std::string> {
            // The echoed command line shows "$(" after the marker, the answer digits.
            const std::string opening = marker + ":";
            for (auto at = text.find(opening); at != std::string::npos; at = text.find(opening, at + 1)) {
                const auto start = at + opening.size();
                const auto end = text.find(':', start);
                if (end != std::string::npos && start < text.size() &&
                    std::isdigit(static_cast<unsigned char>(text[start])))
                    return text.substr(start, end - start);
            }
            return std::nullopt;
        };
        const auto reading =
            readUntil(shell, [&](const std::string &text) { return answer(text).has_value(); });
        return answer(reading.text).value_or("(no answer)");
    }

private:
    int asked_ = 0;
};

TEST_F(ServerShellTest, AnswersSttySizeWithTheSizeSetAndResizesChangeIt)
{
    const auto shell = SSHShell::open(signedIn(), 100, 40);
    EXPECT_EQ(terminalSize(*shell), "40 100");

    shell->resize(132, 50);
    EXPECT_EQ(terminalSize(*shell), "50 132");

    shell->resize(0, -3);
    EXPECT_EQ(terminalSize(*shell), "1 1");

    shell->resize(10, 10);
    shell->resize(80, 24);
    EXPECT_EQ(terminalSize(*shell), "24 80");
    shell->close();
}

TEST_F(ServerShellTest, EverythingPrintedArrivesBeforeTheOutputEnds)
{
    const auto shell = SSHShell::open(signedIn(), 80, 24);
    EXPECT_TRUE(test::eventually([] { return test::threadsNamed(osThreadName("app.corvane.shell")) > 0; }));
    // About 2.6 MB, left unread for a while: the backlog fills past its limit before anything is taken.
    shell->send(bytesOf("seq 1 400000; exit\n"));
    std::this_thread::sleep_for(500ms); // the scenario: the backlog fills unread

    const auto reading = readUntil(*shell, [](const std::string &) { return false; });
    EXPECT_TRUE(reading.ended) << reading.text.substr(0, 200);
    std::string expected;
    for (int i = 1; i <= 400000; ++i)
        expected += std::to_string(i) + "\r\n";
    EXPECT_TRUE(contains(reading.text, expected));

    shell->send(bytesOf("ignored\n")); // after the end: nothing happens
    shell->resize(10, 10);
    shell->close();
    EXPECT_EQ(shell->nextOutput({}), std::nullopt);
}

TEST_F(ServerShellTest, CloseEndsTheOutputAndDisconnectsWithDone)
{
    const auto logStart = test::logSize(log_);
    SSHConnection connection = signedIn();
    const int port = test::localPort(connection.socket());
    const auto shell = SSHShell::open(std::move(connection), 80, 24);
    shell->send(bytesOf("echo still-typed\n"));
    shell->close();

    EXPECT_TRUE(readUntil(*shell, [](const std::string &) { return false; }).ended);
    EXPECT_TRUE(test::eventually(
        [&] { return contains(test::logSince(log_, logStart), test::disconnectedDone(port)); }));
}

TEST_F(ServerShellTest, StoppedWaitForOutputLeavesTheShellOpen)
{
    const auto shell = SSHShell::open(signedIn(), 80, 24);
    std::stop_source stop;
    stop.request_stop();
    // Whatever the prompt has printed so far may come first; then the stopped wait returns nothing.
    while (shell->nextOutput(stop.get_token())) {
    }

    shell->send(bytesOf("echo alive-$((40+2))\n"));
    const Reading reading =
        readUntil(*shell, [](const std::string &text) { return contains(text, "alive-42"); });
    EXPECT_TRUE(contains(reading.text, "alive-42"))
        << "ended: " << reading.ended << ", read: " << reading.text;
    shell->close();
}

} // namespace
} // namespace corvane
