#pragma once

// Waiting for one socket without spinning: poll in slices of at most 250 ms, so that a cancellation is seen
// within a slice, until the socket is ready, a wake descriptor is written to, a deadline passes or the poll
// itself fails.

#include "TransferCore/CancelFlag.h"

#include <chrono>

namespace corvane {

enum class SocketWaitResult {
    ready, // poll reported the socket (an error or hang-up counts: the next library call reports it), or the
           // wake descriptor
    cancelled, // the flag fired, before or right after the socket became ready
    gaveUp,    // the deadline passed, or poll failed with anything but EINTR
};

// Blocks the calling thread until `socket` is ready for `events` (POLLIN, POLLOUT or both), `wake` (an
// eventfd, optional: -1 for none) is written to, `limit` has passed or `cancel` (optional) fires. A wake is
// read back, so the descriptor is quiet again afterwards.
SocketWaitResult waitForSocketEvents(int socket, short events, std::chrono::milliseconds limit,
                                     const CancelFlag *cancel, int wake = -1);

} // namespace corvane
