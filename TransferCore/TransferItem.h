#pragma once

#include "TransferCore/DatedJson.h"
#include "TransferCore/ListedAttributes.h"
#include "TransferCore/SourceSnapshot.h"
#include "TransferCore/TransferState.h"
#include "TransferCore/Uuid.h"
#include "TransferCore/VerificationLevel.h"

#include <cstdint>
#include <optional>
#include <string>

namespace corvane {

// One file of a job: where it comes from, where it goes, how far it got. Identified by `id`; `id`, `jobID`,
// `sourcePath` and `targetPath` do not change after creation (see retargeted).
struct TransferItem {
    Uuid id;
    Uuid jobID;
    std::string sourcePath;
    std::string targetPath;
    std::optional<std::string> partialPath; // the working file being written, once one exists
    std::optional<SourceSnapshot> snapshot; // the source when planned or last verified
    TransferState state = TransferState::queued;
    std::int64_t verifiedOffset = 0; // bytes confirmed written at the destination
    VerificationLevel verificationLevel = VerificationLevel::unverified;
    std::optional<std::int64_t> totalBytes;
    std::optional<ListedAttributes> listed; // what the job's listing showed, for the item's first attempt
    // Why a failed item or one that needs attention waits for the user, as the queue said it; read from the
    // store only, never written through saveItems.
    std::optional<std::string> waitingReason = std::nullopt;

    // A copy for a new target: same id, job, source, snapshot, state, level, size and listed source; no
    // partial path, offset 0 and the new target not listed, since nothing is known or written there yet.
    TransferItem retargeted(std::string newTargetPath) const;

    friend bool operator==(const TransferItem &, const TransferItem &) = default;
};

// Keys "id", "jobID", "sourcePath", "targetPath", "partialPath", "snapshot", "state", "verifiedOffset",
// "verificationLevel", "totalBytes", "listed"; the four optional ones are left out when absent.
void to_json(nlohmann::json &json, const TransferItem &item, DateForm form);
void from_json(const nlohmann::json &json, TransferItem &item, DateForm form);

} // namespace corvane
