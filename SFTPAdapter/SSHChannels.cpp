/*
 * Opens session channels with the shared window and packet size, and ends a connection in an order
 * where each step still has what it needs.
 */
#include "SFTPAdapter/SSHChannels.h"

#include <fcntl.h>
#include <unistd.h>

namespace corvane {
namespace {

constexpr long endingTimeoutMilliseconds = 3000;
constexpr char sessionChannelType[] = "session";

} // namespace

LIBSSH2_CHANNEL *openSessionChannel(LIBSSH2_SESSION *session)
{
    return libssh2_channel_open_ex(session, sessionChannelType, sizeof(sessionChannelType) - 1,
                                   sessionChannelWindow, sessionChannelPacket, nullptr, 0);
}

void endChannelAndConnection(LIBSSH2_SESSION *session, LIBSSH2_CHANNEL *channel, int socket) noexcept
{
    // In non-blocking mode the calls below could return before their messages were sent. The
    // time-out holds for each call, not for the whole ending.
    libssh2_session_set_blocking(session, 1);
    libssh2_session_set_timeout(session, endingTimeoutMilliseconds);
    libssh2_channel_close(channel);
    libssh2_channel_free(channel);
    libssh2_session_disconnect_ex(session, SSH_DISCONNECT_BY_APPLICATION, "done", "");
    libssh2_session_free(session);
    ::close(socket);
}

bool setNonBlocking(int descriptor) noexcept
{
    // The present flags are read first so that setting O_NONBLOCK keeps them.
    const int flags = ::fcntl(descriptor, F_GETFL);
    return flags >= 0 && ::fcntl(descriptor, F_SETFL, flags | O_NONBLOCK) == 0;
}

} // namespace corvane
