#pragma once

// Small pieces shared by everything that runs its own channel on a signed-in SSH connection: the SCP file
// service's exec channels, the terminal's shell channel and the jump-host tunnel's forwarding channel.

#include <cstddef>

#include <libssh2.h>

namespace corvane {

// How much the server may send before we acknowledge (2 MiB) and its largest packet (32 KiB).
inline constexpr unsigned int sessionChannelWindow = 2'097'152;
inline constexpr unsigned int sessionChannelPacket = 32'768;

// Opens a channel of type "session" with the window and packet size above and no extra message; null when
// the library refuses (sessionError tells why). Blocks as the session does; call it on the session's thread.
LIBSSH2_CHANNEL *openSessionChannel(LIBSSH2_SESSION *session);

// Ends a connection that a pumping thread owns, in this order: blocking mode with a 3-second library
// time-out, the channel closed and freed, a disconnect with reason 11 (by application) and the description
// "done", the session freed, the socket closed. Results are ignored. Blocks for at most a few seconds.
void endChannelAndConnection(LIBSSH2_SESSION *session, LIBSSH2_CHANNEL *channel, int socket) noexcept;

// Sets O_NONBLOCK on `descriptor`; false when it cannot.
bool setNonBlocking(int descriptor) noexcept;

} // namespace corvane
