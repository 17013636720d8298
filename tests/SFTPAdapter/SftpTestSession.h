#pragma once

// An SFTP session on the test sshd (scripts/test-servers.sh), signed in as the test account with its key,
// for the tests and the benchmarks. The host key is not checked: the test server is on this machine.

#include "SFTPAdapter/SFTPSession.h"
#include "SFTPAdapter/SSHErrors.h"
#include "SFTPAdapter/SSHSessionStart.h"
#include "SFTPAdapter/SSHSignIn.h"
#include "TransferCore/Uuid.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace corvane::test {

struct SftpServer {
    std::string host;
    std::int64_t port = 0;
    std::string user;
    std::string key;
    std::string scratch;
    std::string log;
};

// Opens a session as the test account on `port` (a relay's, say) of the server's host, with `settings`.
inline std::shared_ptr<SFTPSession> openSftpSession(const SftpServer &server, std::int64_t port,
                                                    SFTPBridgeSettings settings = {})
{
    SSHConnection connection = openConnection(server.host, port, std::nullopt, UniqueSocket(), SSHTimeouts{});
    signIn(connection.session(), server.user, credential::PrivateKey{server.key, std::nullopt});
    LIBSSH2_SFTP *sftp = libssh2_sftp_init(connection.session());
    if (sftp == nullptr)
        throw sessionError(connection.session(), "start the SFTP subsystem");
    return SFTPSession::make(std::move(connection), sftp,
                             "app.corvane.sftp." + server.host + "." + Uuid::random().toString(), settings);
}

} // namespace corvane::test
