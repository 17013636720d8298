#pragma once

// Waiting for one socket without spinning: poll in slices of at most 250 ms, so that a cancellation is seen
// within a slice, until the socket is ready, a deadline passes or the poll itself fails.

#include "TransferCore/CancelFlag.h"

#include <chrono>

namespace corvane {

enum class SocketWaitResult {
    ready,     // poll reported the socket (an error or hang-up counts: the next library call reports it)
    cancelled, // the flag fired, before or right after the socket became ready
    gaveUp,    // the deadline passed, or poll failed with anything but EINTR
};

// Blocks the calling thread until `socket` is ready for `events` (POLLIN, POLLOUT or both), `limit` has
// passed or `cancel` (optional) fires.
SocketWaitResult waitForSocketEvents(int socket, short events, std::chrono::milliseconds limit,
                                     const CancelFlag *cancel);

} // namespace corvane
