/*
 * Passes each signed-in connection on to the class that implements the wanted service, keeping no
 * state and adding no error handling, so whatever those calls throw reaches the connector's side
 * unchanged.
 */
#include "SFTPAdapter/SSHServices.h"

#include "SFTPAdapter/SCPSession.h"
#include "SFTPAdapter/SFTPSession.h"
#include "SFTPAdapter/SSHForward.h"
#include "SFTPAdapter/SSHShell.h"

namespace corvane {

std::shared_ptr<FileService> SSHServices::makeSFTPSession(SFTPSessionStart start)
{
    // The moves take single members of `start`, so its sftp and commands stay readable in whatever
    // order the arguments are evaluated.
    return SFTPSession::make(std::move(start.connection), start.sftp, std::move(start.queueLabel), {},
                             start.commands);
}

std::shared_ptr<FileService> SSHServices::makeSCPSession(SSHConnection connection, std::string queueLabel)
{
    return SCPSession::make(std::move(connection), std::move(queueLabel));
}

std::shared_ptr<InteractiveShell> SSHServices::openShell(SSHConnection connection, int columns, int rows)
{
    return SSHShell::open(std::move(connection), columns, rows);
}

UniqueSocket SSHServices::openTunnel(SSHConnection jump, const std::string &host, std::int64_t port)
{
    return SSHForward::open(std::move(jump), host, port);
}

} // namespace corvane
