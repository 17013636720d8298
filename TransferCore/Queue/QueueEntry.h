#pragma once

#include "TransferCore/TransferItem.h"
#include "TransferCore/TransferOperation.h"
#include "TransferCore/TransferState.h"
#include "TransferCore/Uuid.h"
#include "TransferCore/VerificationLevel.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace corvane {

// The queue's view of one item. `state` is the item's live state; the state inside `item` is what it was
// enqueued with (or last replaced with) and is not kept in step.
struct QueueEntry {
    TransferItem item;
    TransferOperation operation = TransferOperation::copy; // the job's; never changes
    TransferState state = TransferState::queued;
    std::int64_t bytesConfirmed = 0; // from the item's verifiedOffset, and set when the item completes
    VerificationLevel verification = VerificationLevel::unverified;
    std::optional<std::string> detail; // one line on why the entry waits or needs attention
    std::int64_t attempts = 0;         // runs counted against the retry policy

    friend bool operator==(const QueueEntry &, const QueueEntry &) = default;
};

namespace queueevent {

// One entry changed; carries the whole entry as it stands after the change.
struct EntryChanged {
    QueueEntry entry;
    friend bool operator==(const EntryChanged &, const EntryChanged &) = default;
};

// A job's state changed.
struct JobChanged {
    Uuid jobID;
    TransferState state = TransferState::queued;
    friend bool operator==(const JobChanged &, const JobChanged &) = default;
};

} // namespace queueevent

using QueueEvent = std::variant<queueevent::EntryChanged, queueevent::JobChanged>;

} // namespace corvane
