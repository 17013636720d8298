/*
 * Shuts a connect's socket down when a stop is requested, and turns the error a blocked step then
 * ends with into the one the caller should see.
 */
#include "SFTPAdapter/SSHConnectStep.h"

#include "TransferCore/SystemLog.h"

#include <sys/socket.h>

namespace corvane {

void ShutdownOnStop::Shutdown::operator()() const noexcept
{
    ::shutdown(socket, SHUT_RDWR);
}

ShutdownOnStop::ShutdownOnStop(const std::stop_token &stop, int socket) : callback_(stop, Shutdown{socket}) {}

TransferError connectStepError(const ConnectStep &step, const TransferError &error)
{
    if (step.stop.stop_requested())
        return TransferError::cancelled();
    // Without a session there is no library code to ask, so the error passes through unchanged.
    if (step.session == nullptr || libssh2_session_last_errno(step.session) != LIBSSH2_ERROR_TIMEOUT)
        return error;
    SystemLog::write(SystemLog::Level::error, "SSHConnect", step.host + ": " + error.message());
    return TransferError::notAnswered(step.host, step.limit, error.protocolCode());
}

} // namespace corvane
