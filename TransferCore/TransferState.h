#pragma once

// The fifteen states of a transfer item (and of a job as a whole) and the table of legal moves between them.
// The table is what the queue checks each state change against; a move it lacks is logged and counted as a
// fault. Besides the moves of the transfer steps themselves (queued, preparing, transferring, verifying,
// finalizing, ...) it admits the moves that the queue makes in its normal course, so that only real faults
// are reported:
//   admission                    queued or retryScheduled -> transferring
//   end of a run                 transferring -> completed, queued, retryScheduled or cancelled; and, when
//                                the item's job was paused while it ran, paused -> completed,
//                                retryScheduled, waitingForNetwork or failed
//   return of the network        waitingForNetwork -> queued
//   requeueing a cut-off item    preparing, transferring, verifying, finalizing or waitingForNetwork
//                                -> queued
//   retries                      needsAttention or failed -> queued
//   cancelling a job             every state still in progress -> cancelled, for the items not running
// Cancelling is possible from every state still in progress. No state is a legal target of itself.

#include "TransferCore/EnumText.h"

#include <exception>
#include <string>

namespace corvane {

enum class TransferState {
    queued,
    preparing,
    transferring,
    verifying,
    finalizing,
    removingSource,
    removingTarget,
    completed,
    paused,
    waitingForNetwork,
    retryScheduled,
    needsAttention,
    failed,
    cancelling,
    cancelled,
};

template <> struct EnumNames<TransferState> {
    static constexpr std::string_view typeName = "TransferState";
    static constexpr std::array<std::string_view, 15> names{
        "queued",         "preparing",      "transferring", "verifying",  "finalizing",
        "removingSource", "removingTarget", "completed",    "paused",     "waitingForNetwork",
        "retryScheduled", "needsAttention", "failed",       "cancelling", "cancelled"};
};

// Whether the table allows the move from `from` to `to`. Pure; no allocation.
bool allowsTransition(TransferState from, TransferState to);

// completed, failed and cancelled.
constexpr bool isTerminal(TransferState state)
{
    return state == TransferState::completed || state == TransferState::failed ||
           state == TransferState::cancelled;
}

// paused and needsAttention: states held until the user acts.
constexpr bool awaitsUser(TransferState state)
{
    return state == TransferState::paused || state == TransferState::needsAttention;
}

// A move the table refuses. Its description is "illegal transfer transition <from> -> <to>".
class IllegalTransition : public std::exception {
public:
    IllegalTransition(TransferState from, TransferState to);

    TransferState from() const { return from_; }
    TransferState to() const { return to_; }
    const char *what() const noexcept override { return description_.c_str(); }

private:
    TransferState from_;
    TransferState to_;
    std::string description_;
};

// Sets `state` to `to` when the table allows the move; otherwise leaves it unchanged and throws
// IllegalTransition.
void transition(TransferState &state, TransferState to);

} // namespace corvane
