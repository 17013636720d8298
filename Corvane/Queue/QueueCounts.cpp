#include "Corvane/Queue/QueueCounts.h"

namespace corvane {

QueueCounts countQueueRows(std::span<const TransferState> states)
{
    QueueCounts counts;
    counts.rows = static_cast<std::int64_t>(states.size());
    for (const TransferState state : states) {
        counts.active += countsAsActive(state) ? 1 : 0;
        counts.attention += needsAttention(state) ? 1 : 0;
    }
    return counts;
}

} // namespace corvane
