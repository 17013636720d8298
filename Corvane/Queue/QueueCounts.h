#pragma once

// What the main window shows of the queue: how many rows there are, how many are active and how many need
// the user. One rule for every reader of these numbers (the queue strip, the window's transfer activity,
// the update checks' count of running transfers): a row is active while its item is on its way or about to
// be (queued, preparing, transferring, verifying, finalizing, removing, waiting for the network, a retry
// scheduled, cancelling); paused rows count in neither number; failed rows and rows that need attention
// count as needing attention. The queue panel also reads how many rows are paused and how many are not
// finished (neither completed, failed nor cancelled), to enable Resume and Cancel only when they have
// something to act on. Pure; any thread.

#include "TransferCore/TransferState.h"

#include <cstdint>
#include <span>

namespace corvane {

constexpr bool countsAsActive(TransferState state)
{
    return !isTerminal(state) && !awaitsUser(state);
}

constexpr bool needsAttention(TransferState state)
{
    return state == TransferState::needsAttention || state == TransferState::failed;
}

struct QueueCounts {
    std::int64_t rows = 0;
    std::int64_t active = 0;
    std::int64_t attention = 0;
    std::int64_t paused = 0;
    std::int64_t unfinished = 0;

    // Whether Resume has something to start or go on with: a row under way or paused.
    bool canResume() const { return active + paused > 0; }
    // Whether Cancel has something to stop: a row that has not finished.
    bool canCancel() const { return unfinished > 0; }

    QueueCounts &operator+=(const QueueCounts &more);
    QueueCounts &operator-=(const QueueCounts &fewer);
    bool operator==(const QueueCounts &) const = default;
};

// The counts of one row in `state`.
QueueCounts countOfRow(TransferState state);

// The counts of rows in `states`, one state a row.
QueueCounts countQueueRows(std::span<const TransferState> states);

} // namespace corvane
