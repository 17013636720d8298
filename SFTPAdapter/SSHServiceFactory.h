#pragma once

// What a signed-in SSH connection becomes. The connector signs in and then hands the connection over for
// good to one of these: the SFTP file service, the SCP file service, a terminal shell or a jump-host
// tunnel. Each takes the connection by value, so a failure closes it (disconnect "done") as the connection
// goes; on success the result owns it.

#include "SFTPAdapter/SFTPSession.h"
#include "SFTPAdapter/SSHConnection.h"
#include "SFTPAdapter/UniqueSocket.h"
#include "TransferCore/FileService.h"
#include "TransferCore/Sessions/InteractiveShell.h"

#include <cstdint>
#include <memory>
#include <string>

#include <libssh2_sftp.h>

namespace corvane {

// A signed-in connection with its SFTP subsystem started, ready to become an SFTP file service: the
// session is in non-blocking mode and keep-alive is configured (every 15 s, no reply wanted).
struct SFTPSessionStart {
    SSHConnection connection;
    LIBSSH2_SFTP *sftp = nullptr;
    // "app.corvane.sftp." + the endpoint's host as the profile gives it + "." + a new UUID.
    std::string queueLabel;
    // From the profile's permission to run commands on the server.
    ServerCommands commands = ServerCommands::notAllowed;
};

class SSHServiceFactory {
public:
    virtual ~SSHServiceFactory() = default;

    // The SFTP file service over `start`; it owns the connection and the SFTP handle from here. Does not
    // block.
    virtual std::shared_ptr<FileService> makeSFTPSession(SFTPSessionStart start) = 0;

    // The SCP file service over a signed-in connection (session still blocking). `queueLabel` is
    // "app.corvane.scp." + host + "." + a new UUID.
    virtual std::shared_ptr<FileService> makeSCPSession(SSHConnection connection, std::string queueLabel) = 0;

    // A pseudo-terminal shell over a signed-in connection (session still blocking). Blocks; throws
    // TransferError.
    virtual std::shared_ptr<InteractiveShell> openShell(SSHConnection connection, int columns, int rows) = 0;

    // A tunnel from the signed-in jump connection (session still blocking) to `host`:`port`; returns the
    // local socket through which the next hop's SSH session runs. Blocks; throws TransferError.
    virtual UniqueSocket openTunnel(SSHConnection jump, const std::string &host, std::int64_t port) = 0;
};

} // namespace corvane
