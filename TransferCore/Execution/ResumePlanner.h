#pragma once

// Resume planning: whether an item that runs again continues in its own partial file from the last verified
// offset, starts again from zero, or stops for the user.
//
// Why the rows come in this order: the source snapshots are compared only once a resume is possible at all
// (an offset, the item's own partial file and the capability), so a changed source with nothing to resume
// restarts silently instead of asking. A resume always continues at exactly the recorded offset, and only
// over a prefix that was checked against the source; an unchecked or mismatched prefix restarts.

#include "TransferCore/Capabilities.h"
#include "TransferCore/SourceSnapshot.h"
#include "TransferCore/TransferDirection.h"

#include <cstdint>
#include <string>

namespace corvane {

// What is known about the first verifiedOffset bytes of the item's own partial file.
enum class PrefixState {
    verified,   // compared with the source; they agree
    mismatched, // compared and they disagree (a comparison that could not be completed ends the run instead)
    unchecked,  // no comparison was made
};

// The facts for one resume decision.
struct ResumeRequest {
    std::int64_t verifiedOffset = 0; // the offset the item's record holds as confirmed
    TransferDirection direction = TransferDirection::upload;
    Capabilities capabilities;      // of the destination's file service
    SourceSnapshot snapshotAtStart; // the item's stored snapshot
    SourceSnapshot snapshotNow;     // the source as it is now
    bool ownPartialFound = false;   // the item's own partial file was not found absent (unreadable counts)
    PrefixState prefixState = PrefixState::unchecked;

    // Whether the prefix can be checked at all: the destination hashes its files (serverChecksum) or lets
    // them be read back (read). See PrefixCheck.h for how.
    bool canCheckPrefix() const
    {
        return capabilities.supports(Capability::serverChecksum) || capabilities.supports(Capability::read);
    }
};

struct ResumeDecision {
    enum class Kind {
        resume,         // continue at `fromOffset`
        needsAttention, // stop; `reason` is shown to the user
        restart,        // start again from zero
    };

    Kind kind = Kind::restart;
    std::int64_t fromOffset = 0; // resume only
    std::string reason;          // needsAttention only

    static ResumeDecision resume(std::int64_t fromOffset) { return {Kind::resume, fromOffset, {}}; }
    static ResumeDecision needsAttention(std::string reason)
    {
        return {Kind::needsAttention, 0, std::move(reason)};
    }
    static ResumeDecision restart() { return {Kind::restart, 0, {}}; }

    friend bool operator==(const ResumeDecision &, const ResumeDecision &) = default;
};

namespace ResumePlanner {

// The decision for `request`. Pure and synchronous; never fails; any thread.
ResumeDecision decide(const ResumeRequest &request);

} // namespace ResumePlanner
} // namespace corvane
