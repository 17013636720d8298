#pragma once

// The real sshd pair of scripts/test-servers.sh, for the tests of what runs on a signed-in connection (SCP,
// tunnels, shells). The fixture reads the servers' variables (skipping, or failing under CI, when they are
// missing) and signs in with the test account's key, the way the connector would after judging the host key.

#include "SFTPAdapter/SSHChannels.h"
#include "SFTPAdapter/SSHConnection.h"
#include "SFTPAdapter/SSHSessionStart.h"
#include "SFTPAdapter/SSHSignIn.h"
#include "tests/SFTPAdapter/SftpTestSession.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/Eventually.h"
#include "tests/support/TestServers.h"
#include "tests/support/ThreadNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace corvane::test {

class SSHServerTest : public testing::Test {
protected:
    void SetUp() override
    {
        CORVANE_REQUIRE_SERVER_VAR(host, "CORVANE_TEST_SSH_HOST");
        CORVANE_REQUIRE_SERVER_VAR(port, "CORVANE_TEST_SSH_PORT");
        CORVANE_REQUIRE_SERVER_VAR(user, "CORVANE_TEST_SSH_USER");
        CORVANE_REQUIRE_SERVER_VAR(key, "CORVANE_TEST_SSH_KEY_ED25519");
        CORVANE_REQUIRE_SERVER_VAR(scratch, "CORVANE_TEST_SSH_SCRATCH");
        CORVANE_REQUIRE_SERVER_VAR(log, "CORVANE_TEST_SSH_LOG");
        host_ = host;
        port_ = std::stoll(port);
        user_ = user;
        key_ = key;
        scratch_ = scratch;
        log_ = log;
    }

    // A connection to `host`:`port` (over `through` when it is open), signed in with the test key.
    SSHConnection signedIn(const std::string &host, std::int64_t port, UniqueSocket through = {}) const
    {
        SSHConnection connection =
            openConnection(host, port, std::nullopt, std::move(through), SSHTimeouts{});
        signIn(connection.session(), user_, credential::PrivateKey{key_, std::nullopt});
        return connection;
    }
    SSHConnection signedIn() const { return signedIn(host_, port_); }

    // Runs `command` on the main server with OpenSSH's client, signed in as the test account.
    CommandOutput runWithOpenSSH(const std::string &command) const
    {
        return runCommand({"ssh", "-q", "-o", "BatchMode=yes", "-o", "StrictHostKeyChecking=no", "-o",
                           "UserKnownHostsFile=/dev/null", "-i", key_, "-p", std::to_string(port_),
                           user_ + "@" + host_, command});
    }

    std::string host_;
    std::int64_t port_ = 0;
    std::string user_;
    std::string key_;
    std::filesystem::path scratch_;
    std::filesystem::path log_;
};

// The jump target (the second sshd) is reached only through a direct-tcpip channel of the main sshd, which
// forwards to that one address and port and refuses every other target.
class JumpTargetServerTest : public SSHServerTest {
protected:
    void SetUp() override
    {
        SSHServerTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        CORVANE_REQUIRE_SERVER_VAR(targetHost, "CORVANE_TEST_JUMP_TARGET_HOST");
        CORVANE_REQUIRE_SERVER_VAR(targetPort, "CORVANE_TEST_JUMP_TARGET_PORT");
        CORVANE_REQUIRE_SERVER_VAR(targetKey, "CORVANE_TEST_JUMP_TARGET_HOST_KEY_PUB");
        CORVANE_REQUIRE_SERVER_VAR(targetLog, "CORVANE_TEST_JUMP_TARGET_LOG");
        targetHost_ = targetHost;
        targetPort_ = std::stoll(targetPort);
        targetKey_ = targetKey;
        targetLog_ = targetLog;
    }

    // The fingerprint of the jump target's host key as OpenSSH computes it.
    std::string targetFingerprint() const
    {
        std::istringstream words(runCommand({"ssh-keygen", "-l", "-f", targetKey_}).standardOutput);
        std::string bits;
        std::string fingerprint;
        words >> bits >> fingerprint;
        return fingerprint;
    }

    // The main sshd's log line for a forwarding (direct-tcpip) from us to the jump target.
    std::string directTcpipLine() const
    {
        return "server_request_direct_tcpip: originator 127.0.0.1 port 0, target " + targetHost_ + " port " +
               std::to_string(targetPort_);
    }

    std::string targetHost_;
    std::int64_t targetPort_ = 0;
    std::string targetKey_;
    std::filesystem::path targetLog_;
};

// The sshd log line for the end, with our "done", of the connection whose client port is `port`.
inline std::string disconnectedDone(int port)
{
    return "Received disconnect from 127.0.0.1 port " + std::to_string(port) + ":11: done";
}

// Runs `command` over an exec channel of a signed-in, blocking session and returns its standard output and
// exit status (errors interleaved into the output are not read).
inline CommandOutput execute(LIBSSH2_SESSION *session, const std::string &command)
{
    CommandOutput output;
    LIBSSH2_CHANNEL *channel = openSessionChannel(session);
    if (channel == nullptr)
        return output;
    if (libssh2_channel_process_startup(channel, "exec", 4, command.data(),
                                        static_cast<unsigned int>(command.size())) == 0) {
        std::array<char, 32768> buffer{};
        for (;;) {
            const auto read = libssh2_channel_read(channel, buffer.data(), buffer.size());
            if (read <= 0)
                break;
            output.standardOutput.append(buffer.data(), static_cast<std::size_t>(read));
        }
        libssh2_channel_close(channel);
        libssh2_channel_wait_closed(channel);
        output.exitCode = libssh2_channel_get_exit_status(channel);
    }
    libssh2_channel_free(channel);
    return output;
}

// Where a log file ends now, and what was appended to it since.
inline std::uintmax_t logSize(const std::filesystem::path &log)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(log, error);
    return error ? 0 : size;
}

// Read in one go: the main sshd's log grows by megabytes while the server tests run beside each other.
inline std::string logSince(const std::filesystem::path &log, std::uintmax_t offset)
{
    std::ifstream in(log, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset));
    std::ostringstream text;
    text << in.rdbuf();
    return std::move(text).str();
}

// How many commands (exec requests the server started: "Starting session: command for ...") the main sshd's
// log text `logText` records for the connection whose client port is `port`: those between its first
// "Connection from 127.0.0.1 port <port> " line and the next connection from the same port. The log is
// written by every sshd process at once, so a count by port is what another test's connections cannot touch,
// given a text that begins before the connection was made (an earlier connection from the port, another
// program's say, would be counted in its place).
inline int commandsStartedIn(std::string_view logText, int port)
{
    const std::string portText = " port " + std::to_string(port) + " ";
    const std::string opened = "Connection from 127.0.0.1" + portText;
    const std::string command = "Starting session: command for ";
    const std::string from = "from 127.0.0.1" + portText;
    int connections = 0;
    int commands = 0;
    for (std::size_t start = 0; start < logText.size() && connections < 2;) {
        const std::size_t end = std::min(logText.find('\n', start), logText.size());
        const std::string_view line = logText.substr(start, end - start);
        start = end + 1;
        if (line.find(opened) != std::string_view::npos)
            ++connections;
        else if (connections == 1 && line.find(command) != std::string_view::npos &&
                 line.find(from) != std::string_view::npos)
            ++commands;
    }
    return commands;
}

// commandsStartedIn over what the log `log` got from `offset` on.
inline int commandsStartedOn(const std::filesystem::path &log, std::uintmax_t offset, int port)
{
    return commandsStartedIn(logSince(log, offset), port);
}

// Checks `condition` every 50 ms until it holds or `patience` has passed; whether it held. For waiting on
// another process (a server writing its log), never for judging speed.
inline bool eventually(const std::function<bool()> &condition,
                       std::chrono::milliseconds patience = std::chrono::seconds(20))
{
    return eventually(condition, patience, std::chrono::milliseconds(50));
}

inline std::size_t threadsNamed(const std::string &name)
{
    const auto names = threadNames();
    return static_cast<std::size_t>(std::count(names.begin(), names.end(), name));
}

} // namespace corvane::test
