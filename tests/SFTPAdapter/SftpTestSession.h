#pragma once

// An SFTP session on the test sshd (scripts/test-servers.sh), signed in as the test account with its key,
// for the tests and the benchmarks. The host key is not checked: the test server is on this machine.

#include "SFTPAdapter/SFTPSession.h"
#include "SFTPAdapter/SSHErrors.h"
#include "SFTPAdapter/SSHSessionStart.h"
#include "SFTPAdapter/SSHSignIn.h"
#include "TransferCore/Uuid.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace corvane::test {

struct SftpServer {
    std::string host;
    std::int64_t port = 0;
    std::string user;
    std::string key;
    std::string scratch;
    std::string log;
};

// A connection openSftpSession made in this process straight to the server (not through a relay), for a look
// at what the server logged for it (see commandsStartedOn).
struct SftpConnectionMade {
    int port = -1; // its local port
    ServerCommands commands = ServerCommands::notAllowed;
    // The size of the server's log just before the connection was made: the first connection from its port
    // logged from there on is this one, whatever earlier connections (of other test programs, say) the port
    // served.
    std::uintmax_t logOffset = 0;
};

class SftpConnectionsMade {
public:
    static void add(SftpConnectionMade made)
    {
        const std::lock_guard guard(lock());
        all().push_back(made);
    }
    static std::vector<SftpConnectionMade> list()
    {
        const std::lock_guard guard(lock());
        return all();
    }
    // The port of the last connection made.
    static int lastPort()
    {
        const std::lock_guard guard(lock());
        return all().empty() ? -1 : all().back().port;
    }

private:
    static std::vector<SftpConnectionMade> &all()
    {
        static std::vector<SftpConnectionMade> made;
        return made;
    }
    static std::mutex &lock()
    {
        static std::mutex mutex;
        return mutex;
    }
};

// The local port of a connected IPv4 socket (what the server's log names as the client's port); -1 for any
// other.
inline int localPort(int socket)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(socket, reinterpret_cast<sockaddr *>(&address), &length) != 0 ||
        address.ss_family != AF_INET)
        return -1;
    return ntohs(reinterpret_cast<const sockaddr_in &>(address).sin_port);
}

// Opens a session as the test account on `port` (a relay's, say) of the server's host, with `settings`;
// commands may be run on the server only when `commands` allows them, as a profile's permission says.
inline std::shared_ptr<SFTPSession> openSftpSession(const SftpServer &server, std::int64_t port,
                                                    SFTPBridgeSettings settings = {},
                                                    ServerCommands commands = ServerCommands::notAllowed)
{
    std::error_code noLog;
    const std::uintmax_t logOffset = server.log.empty() ? 0 : std::filesystem::file_size(server.log, noLog);
    SSHConnection connection = openConnection(server.host, port, std::nullopt, UniqueSocket(), SSHTimeouts{});
    if (port == server.port)
        SftpConnectionsMade::add({localPort(connection.socket()), commands, noLog ? 0 : logOffset});
    signIn(connection.session(), server.user, credential::PrivateKey{server.key, std::nullopt});
    LIBSSH2_SFTP *sftp = libssh2_sftp_init(connection.session());
    if (sftp == nullptr)
        throw sessionError(connection.session(), "start the SFTP subsystem");
    return SFTPSession::make(std::move(connection), sftp,
                             "app.corvane.sftp." + server.host + "." + Uuid::random().toString(), settings,
                             commands);
}

} // namespace corvane::test
