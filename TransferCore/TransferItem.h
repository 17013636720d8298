#pragma once

#include "TransferCore/DatedJson.h"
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

    // A copy for a new target: same id, job, source, snapshot, state, level and size; no partial path and
    // offset 0, since nothing is written at the new place yet.
    TransferItem retargeted(std::string newTargetPath) const;

    friend bool operator==(const TransferItem &, const TransferItem &) = default;
};

// Keys "id", "jobID", "sourcePath", "targetPath", "partialPath", "snapshot", "state", "verifiedOffset",
// "verificationLevel", "totalBytes"; the three optional ones are left out when absent.
void to_json(nlohmann::json &json, const TransferItem &item, DateForm form);
void from_json(const nlohmann::json &json, TransferItem &item, DateForm form);

} // namespace corvane
