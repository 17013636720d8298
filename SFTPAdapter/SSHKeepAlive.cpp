#include "SFTPAdapter/SSHKeepAlive.h"

#include <poll.h>

namespace corvane {

void sendKeepAliveIfIdle(LIBSSH2_SESSION *session, int socket) noexcept
{
    if (session == nullptr || socket < 0)
        return;
    // A packet that an earlier non-blocking call left half sent is completed by the library's next send,
    // whichever call makes it; the keep-alive must not be that call, or the owner of the packet would send
    // it a second time when it repeats its call.
    if ((libssh2_session_block_directions(session) & LIBSSH2_SESSION_BLOCK_OUTBOUND) != 0)
        return;
    pollfd descriptor{socket, POLLOUT, 0};
    if (::poll(&descriptor, 1, 0) != 1 || (descriptor.revents & POLLOUT) == 0)
        return;
    int secondsToNext = 0;
    libssh2_keepalive_send(session, &secondsToNext);
}

} // namespace corvane
