#pragma once

#include <libssh2.h>

namespace corvane {

// One SCP transfer channel (a download or an upload), registered with its session until it is let go of.
// Only the session's queue touches it.
struct SCPChannel {
    explicit SCPChannel(LIBSSH2_CHANNEL *channel) : pointer(channel) {}

    LIBSSH2_CHANNEL *pointer;
    // Once true the channel is never used again.
    bool closed = false;
};

} // namespace corvane
