#pragma once

#include "TransferCore/ConflictComparison.h"
#include "TransferCore/TransferItem.h"
#include "TransferCore/TransferOperation.h"
#include "TransferCore/TransferState.h"
#include "TransferCore/Uuid.h"
#include "TransferCore/VerificationLevel.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace corvane {

// The detail of an item that was not copied because a file of its name was at its target and the job's
// answer was to skip it (asked, or its policy); the item ends cancelled, and the detail is stored with it.
inline constexpr std::string_view skippedItemDetail = "skipped";

// The detail of a skipped item: `skippedItemDetail` alone when the conflict answer skipped it, or that word,
// ": " and the reason when something else did (a symbolic link, which is never copied).
inline std::string skippedDetail(std::string_view reason)
{
    return reason.empty() ? std::string(skippedItemDetail)
                          : std::string(skippedItemDetail) + ": " + std::string(reason);
}

// Whether an item's stored detail is one of `skippedDetail`'s.
inline bool isSkippedDetail(std::string_view detail)
{
    return detail.starts_with(skippedItemDetail) &&
           (detail.size() == skippedItemDetail.size() ||
            detail.substr(skippedItemDetail.size()).starts_with(": "));
}

// The queue's view of one item. `state` is the item's live state; the state inside `item` is what it was
// enqueued with (or last replaced with) and is not kept in step.
struct QueueEntry {
    TransferItem item;
    TransferOperation operation = TransferOperation::copy; // the job's; never changes
    TransferState state = TransferState::queued;
    // From the item's verifiedOffset, then each checkpoint of its run, and set when the item completes.
    std::int64_t bytesConfirmed = 0;
    VerificationLevel verification = VerificationLevel::unverified;
    std::optional<std::string> detail; // one line on why the entry waits or needs attention
    std::int64_t attempts = 0;         // runs counted against the retry policy

    friend bool operator==(const QueueEntry &, const QueueEntry &) = default;
};

namespace queueevent {

// One entry changed, or what it left at its destination did (a cancelled or skipped item's partial file was
// removed after its entry changed); carries the whole entry as it stands.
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

// Bytes confirmed at the destination while an item runs. Coalesced per item: a few a second at most, so the
// last bytes of a run may never be reported here; the entry's change at the end of the run carries them.
struct Progress {
    Uuid itemID;
    Uuid jobID;
    std::int64_t bytesConfirmed = 0;
    std::optional<std::int64_t> totalBytes;
    friend bool operator==(const Progress &, const Progress &) = default;
};

// An item met an existing target and the queue waits for the user's choice: answered by
// TransferQueue::answerConflict with `questionID`. At most one question per job is open at a time.
struct ConflictQuestion {
    std::uint64_t questionID = 0;
    Uuid itemID;
    Uuid jobID;
    std::string path; // the existing target
    std::optional<ConflictComparison> comparison;
    friend bool operator==(const ConflictQuestion &, const ConflictQuestion &) = default;
};

// New entries of one job, as they joined the queue's order (after every entry before them), published once
// the store has committed their items; a long job's come in several, in order. A job of more entries than
// the queue keeps for telling is told once, without entries (`tooManyToTell`): a listener reads the queue for
// them a page at a time, so that neither the queue nor the listener's event queue holds them all at once.
struct EntriesAdded {
    Uuid jobID;
    std::vector<QueueEntry> entries;
    bool tooManyToTell = false;
    friend bool operator==(const EntriesAdded &, const EntriesAdded &) = default;
};

// The end of one TransferQueue::enqueueJobs: the first `stored` of `jobIDs` were stored (their entries were
// published before this), and when that is not all of them, the next one failed with `failure` (the jobs
// stored before it were cancelled, the ones after it never tried).
struct Enqueued {
    std::vector<Uuid> jobIDs;
    std::size_t stored = 0;
    std::exception_ptr failure;
    friend bool operator==(const Enqueued &, const Enqueued &) = default;
};

} // namespace queueevent

using QueueEvent = std::variant<queueevent::EntryChanged, queueevent::JobChanged, queueevent::Progress,
                                queueevent::ConflictQuestion, queueevent::EntriesAdded, queueevent::Enqueued>;

} // namespace corvane
