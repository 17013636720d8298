/*
 * Owns a socket and its SSH session as a pair, moves them between objects and tears them down on a
 * background task, so that closing does not wait for the server. Moving and releasing leave the
 * source empty, which keeps each handle with one owner.
 */
#include "SFTPAdapter/SSHConnection.h"

#include "SFTPAdapter/BackgroundTeardown.h"

#include <unistd.h>

#include <utility>

namespace corvane {
namespace {

constexpr int disconnectByApplication = SSH_DISCONNECT_BY_APPLICATION;

void disconnectFreeAndClose(int socket, LIBSSH2_SESSION *session)
{
    // Either part may be missing. The socket goes last because the disconnect message is still
    // sent over it.
    if (session != nullptr) {
        libssh2_session_disconnect_ex(session, disconnectByApplication, "done", "");
        libssh2_session_free(session);
    }
    if (socket >= 0)
        ::close(socket);
}

} // namespace

SSHConnection::SSHConnection(UniqueSocket socket, LIBSSH2_SESSION *session) noexcept
    : socket_(std::move(socket)), session_(session)
{}

SSHConnection::SSHConnection(SSHConnection &&other) noexcept
    : socket_(std::move(other.socket_)), session_(std::exchange(other.session_, nullptr))
{}

SSHConnection &SSHConnection::operator=(SSHConnection &&other) noexcept
{
    if (this != &other) {
        // The connection held so far is closed before its handles are overwritten, or they would
        // leak.
        close();
        socket_ = std::move(other.socket_);
        session_ = std::exchange(other.session_, nullptr);
    }
    return *this;
}

SSHConnection::Handles SSHConnection::release() noexcept
{
    return {socket_.release(), std::exchange(session_, nullptr)};
}

void SSHConnection::close() noexcept
{
    // An empty or moved-from connection starts no teardown, so a second close does nothing.
    if (session_ == nullptr && !socket_.isOpen())
        return;
    const Handles handles = release();
    closeConnection(handles.socket, handles.session);
}

void closeConnection(int socket, LIBSSH2_SESSION *session) noexcept
{
    runTeardownInBackground([socket, session] { disconnectFreeAndClose(socket, session); });
}

} // namespace corvane
