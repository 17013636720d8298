#pragma once

#include "TransferCore/ConflictComparison.h"
#include "TransferCore/ServiceNotReady.h"
#include "TransferCore/TransferError.h"
#include "TransferCore/VerificationLevel.h"

#include <optional>
#include <string>

namespace corvane {

// How one run of the transfer executor ended. The queue turns it into the item's next state; a run never
// ends by throwing.
struct TransferOutcome {
    enum class Kind {
        completed,      // done; `verification` says how far the result was checked
        conflict,       // the target name `text` is taken and the user decides; `comparison` for the question
        needsAttention, // stopped for the reason `text`, which the user reads
        failed,         // failed with `category` and the message `text`
        skipped,        // nothing was done, by the conflict policy, or for a symbolic link (`text` says so)
        cancelled,      // the run was stopped
        awaitingService, // a side's service is being made (`awaiting`); nothing was done, the item runs again
    };

    Kind kind = Kind::cancelled;
    VerificationLevel verification = VerificationLevel::unverified; // completed only
    std::string text; // conflict, needsAttention, failed, awaitingService; skipped: why, when not by policy
    std::optional<ConflictComparison> comparison;                            // conflict only
    TransferErrorCategory category = TransferErrorCategory::localFilesystem; // failed only
    std::optional<ServiceNotReady> awaiting;                                 // awaitingService only

    static TransferOutcome completed(VerificationLevel level)
    {
        return {Kind::completed, level, {}, {}, {}, {}};
    }
    static TransferOutcome conflict(std::string path, std::optional<ConflictComparison> comparison)
    {
        return {Kind::conflict, {}, std::move(path), comparison, {}, {}};
    }
    static TransferOutcome needsAttention(std::string reason)
    {
        return {Kind::needsAttention, {}, std::move(reason), {}, {}, {}};
    }
    static TransferOutcome failed(TransferErrorCategory category, std::string message)
    {
        return {Kind::failed, {}, std::move(message), {}, category, {}};
    }
    static TransferOutcome skipped(std::string reason = {})
    {
        return {Kind::skipped, {}, std::move(reason), {}, {}, {}};
    }
    static TransferOutcome cancelled() { return {Kind::cancelled, {}, {}, {}, {}, {}}; }
    static TransferOutcome awaitingService(ServiceNotReady notReady)
    {
        std::string reason = notReady.reason();
        return {Kind::awaitingService, {}, std::move(reason), {}, {}, std::move(notReady)};
    }

    friend bool operator==(const TransferOutcome &, const TransferOutcome &) = default;
};

} // namespace corvane
