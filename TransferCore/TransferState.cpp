#include "TransferCore/TransferState.h"

#include <cstdint>

namespace corvane {
namespace {

using S = TransferState;
using Mask = std::uint16_t;

constexpr Mask bit(S state)
{
    return static_cast<Mask>(1u << static_cast<unsigned>(state));
}

template <typename... States> constexpr Mask maskOf(States... states)
{
    return static_cast<Mask>((bit(states) | ... | 0u));
}

// The moves of the transfer steps, besides cancelling (handled apart), one row per state in case order.
constexpr std::array<Mask, 15> stepMoves{
    /* queued */ maskOf(S::preparing, S::paused),
    /* preparing */
    maskOf(S::transferring, S::removingTarget, S::paused, S::waitingForNetwork, S::needsAttention, S::failed),
    /* transferring */ maskOf(S::verifying, S::paused, S::waitingForNetwork, S::needsAttention, S::failed),
    /* verifying */ maskOf(S::finalizing, S::needsAttention, S::failed),
    /* finalizing */ maskOf(S::completed, S::removingSource, S::needsAttention, S::failed),
    /* removingSource */ maskOf(S::completed, S::needsAttention, S::failed),
    /* removingTarget */ maskOf(S::completed, S::needsAttention, S::failed),
    /* completed */ maskOf(),
    /* paused */ maskOf(S::queued, S::preparing, S::needsAttention),
    /* waitingForNetwork */ maskOf(S::retryScheduled, S::needsAttention, S::failed),
    /* retryScheduled */ maskOf(S::preparing, S::waitingForNetwork, S::needsAttention, S::failed),
    /* needsAttention */ maskOf(S::preparing, S::failed),
    /* failed */ maskOf(),
    /* cancelling */ maskOf(S::cancelled),
    /* cancelled */ maskOf(),
};

// The moves the queue makes in its normal course (see the header).
constexpr std::array<Mask, 15> queueMoves{
    /* queued */ maskOf(S::transferring),
    /* preparing */ maskOf(S::queued),
    /* transferring */ maskOf(S::completed, S::queued, S::retryScheduled, S::cancelled),
    /* verifying */ maskOf(S::queued),
    /* finalizing */ maskOf(S::queued),
    /* removingSource */ maskOf(),
    /* removingTarget */ maskOf(),
    /* completed */ maskOf(),
    /* paused */ maskOf(S::completed, S::retryScheduled, S::waitingForNetwork, S::failed),
    /* waitingForNetwork */ maskOf(S::queued),
    /* retryScheduled */ maskOf(S::transferring, S::paused), // paused: its job waits for room on a full disk
    /* needsAttention */ maskOf(S::queued),
    /* failed */ maskOf(S::queued),
    /* cancelling */ maskOf(),
    /* cancelled */ maskOf(),
};

constexpr Mask cancellable =
    static_cast<Mask>(~maskOf(S::completed, S::failed, S::cancelling, S::cancelled) & 0x7FFFu);

} // namespace

bool allowsTransition(TransferState from, TransferState to)
{
    if (to == S::cancelling)
        return (cancellable & bit(from)) != 0;
    if (to == S::cancelled)
        return ((cancellable | bit(S::cancelling)) & bit(from)) != 0;
    const auto row = static_cast<std::size_t>(from);
    return ((stepMoves[row] | queueMoves[row]) & bit(to)) != 0;
}

IllegalTransition::IllegalTransition(TransferState from, TransferState to)
    : from_(from), to_(to), description_("illegal transfer transition " + std::string(toString(from)) +
                                         " -> " + std::string(toString(to)))
{}

void transition(TransferState &state, TransferState to)
{
    if (!allowsTransition(state, to))
        throw IllegalTransition(state, to);
    state = to;
}

} // namespace corvane
