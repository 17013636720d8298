#pragma once

#include <libssh2.h>

namespace corvane {

// One keep-alive tick of an idle connection: sends libssh2's keep-alive message (which the library itself
// sends only when its configured interval has passed since the last one) when the socket takes data at once
// and no packet of the session is half sent. Never waits and reports nothing. Call it on the thread that
// owns the session, between operations, never while a write is pending.
void sendKeepAliveIfIdle(LIBSSH2_SESSION *session, int socket) noexcept;

} // namespace corvane
