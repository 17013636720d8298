/*
 * Turns row states into counts that can be added and subtracted, so kept totals can be adjusted by
 * a difference instead of counting the rows again.
 */
#include "Corvane/Queue/QueueCounts.h"

namespace corvane {

QueueCounts &QueueCounts::operator+=(const QueueCounts &more)
{
    rows += more.rows;
    active += more.active;
    attention += more.attention;
    paused += more.paused;
    unfinished += more.unfinished;
    return *this;
}

QueueCounts &QueueCounts::operator-=(const QueueCounts &fewer)
{
    rows -= fewer.rows;
    active -= fewer.active;
    attention -= fewer.attention;
    paused -= fewer.paused;
    unfinished -= fewer.unfinished;
    return *this;
}

QueueCounts countOfRow(TransferState state)
{
    // The values follow the field order of QueueCounts: a failed row gives {1, 0, 1, 0, 0}.
    return {1, countsAsActive(state) ? 1 : 0, needsAttention(state) ? 1 : 0,
            state == TransferState::paused ? 1 : 0, isTerminal(state) ? 0 : 1};
}

QueueCounts countQueueRows(std::span<const TransferState> states)
{
    QueueCounts counts;
    for (const TransferState state : states)
        counts += countOfRow(state);
    return counts;
}

} // namespace corvane
