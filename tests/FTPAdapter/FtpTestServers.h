#pragma once

// The test FTP servers of scripts/test-servers.sh as the tests meet them: which server a case talks to, its
// account read from the test-server variables, and its protocol log (CORVANE_TEST_FTP_LOG,
// CORVANE_TEST_FTP_MLSD_LOG) read back as the commands each connection sent.

#include "FTPAdapter/FTPCredentials.h"
#include "TransferCore/Endpoint.h"
#include "tests/support/TestServers.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace corvane::test {

enum class FtpLogFormat {
    vsftpd,    // [pid N] ... FTP command: Client "127.0.0.1", "CMD arg"; one process per signed-in session
    pyftpdlib, // 127.0.0.1:PORT-[user] <- CMD arg; one client address per connection
};

// One of the test servers: the variable naming its port, the protocol to speak and its log.
struct FtpServerCase {
    const char *name;
    const char *portVariable;
    TransferProtocol protocol;
    const char *logVariable;
    FtpLogFormat logFormat;
};

// What a test needs of the server of a case.
struct FtpServer {
    Endpoint endpoint;
    FTPCredentials credentials;
    std::string root; // the folder on this machine that the server shows as "/"
    std::string log;
};

inline std::string fileText(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The test account's password: the file's text without its line end.
inline std::string passwordIn(const std::filesystem::path &file)
{
    std::string password = fileText(file);
    while (!password.empty() && (password.back() == '\n' || password.back() == '\r'))
        password.pop_back();
    return password;
}

struct LoggedCommand {
    std::string session; // a vsftpd process or a pyftpdlib client address
    std::string command;
};

// The commands in a protocol log, in log order.
inline std::vector<LoggedCommand> commandsIn(const std::string &log, FtpLogFormat format)
{
    std::vector<LoggedCommand> logged;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        std::string session, command;
        if (format == FtpLogFormat::vsftpd) {
            const std::size_t pid = line.find("[pid "), marker = line.find("FTP command: Client \"");
            if (pid == std::string::npos || marker == std::string::npos)
                continue;
            session = line.substr(pid, line.find(']', pid) - pid);
            const std::size_t start = line.find(", \"", marker) + 3;
            command = line.substr(start, line.rfind('"') - start);
        } else {
            const std::size_t arrow = line.find(" <- ");
            const std::size_t client = line.find("] 127.0.0.1:");
            if (arrow == std::string::npos || client == std::string::npos)
                continue;
            session = line.substr(client + 2, line.find('-', client) - client - 2);
            command = line.substr(arrow + 4);
        }
        logged.push_back({std::move(session), std::move(command)});
    }
    return logged;
}

// The logged commands of the sessions that sent a command starting with `marker` (a CWD into a test's own
// folder, say), in log order.
inline std::vector<LoggedCommand> commandsOfSessionsThatSent(const std::vector<LoggedCommand> &logged,
                                                             const std::string &marker)
{
    std::set<std::string> own;
    for (const auto &entry : logged) {
        if (entry.command.starts_with(marker))
            own.insert(entry.session);
    }
    std::vector<LoggedCommand> picked;
    std::copy_if(logged.begin(), logged.end(), std::back_inserter(picked),
                 [&](const LoggedCommand &entry) { return own.contains(entry.session); });
    return picked;
}

} // namespace corvane::test

// Declares `const FtpServer var` for the server of `serverCase` from the test-server variables, or ends the
// test as CORVANE_REQUIRE_SERVER_VAR does.
#define CORVANE_REQUIRE_FTP_SERVER(var, serverCase)                                                          \
    CORVANE_REQUIRE_SERVER_VAR(var##Host, "CORVANE_TEST_FTP_HOST");                                          \
    CORVANE_REQUIRE_SERVER_VAR(var##Port, (serverCase).portVariable);                                        \
    CORVANE_REQUIRE_SERVER_VAR(var##User, "CORVANE_TEST_FTP_USER");                                          \
    CORVANE_REQUIRE_SERVER_VAR(var##PasswordFile, "CORVANE_TEST_FTP_PASSWORD_FILE");                         \
    CORVANE_REQUIRE_SERVER_VAR(var##Root, "CORVANE_TEST_FTP_ROOT");                                          \
    CORVANE_REQUIRE_SERVER_VAR(var##Log, (serverCase).logVariable);                                          \
    CORVANE_REQUIRE_SERVER_VAR(var##Ca, "CORVANE_TEST_CA_CERT");                                             \
    const ::corvane::test::FtpServer var                                                                     \
    {                                                                                                        \
        ::corvane::Endpoint::make(var##Host, std::stoll(var##Port), (serverCase).protocol),                  \
            ::corvane::FTPCredentials{var##User, ::corvane::test::passwordIn(var##PasswordFile), var##Ca},   \
            var##Root, var##Log                                                                              \
    }
