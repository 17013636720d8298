#pragma once

#include "TransferCore/ConflictPolicy.h"
#include "TransferCore/DatedJson.h"
#include "TransferCore/Endpoint.h"
#include "TransferCore/StoredDate.h"
#include "TransferCore/TransferDirection.h"
#include "TransferCore/TransferOperation.h"
#include "TransferCore/TransferState.h"
#include "TransferCore/Uuid.h"

#include <optional>
#include <string>
#include <vector>

namespace corvane {

// One transfer the user started: what to do, between which sides, under which conflict policy. Identified by
// `id`; only `conflictPolicy` and `state` change after creation.
struct TransferJob {
    Uuid id;
    TransferDirection direction = TransferDirection::upload;
    Endpoint endpoint;                    // the server the job talks to (see isRemote)
    bool isRemote = false;                // a server is one of the two sides, the one `endpoint` names
    bool sourceIsLocal = false;           // the source side is the local disk
    std::vector<std::string> sourceRoots; // the items the user chose, in the order chosen
    std::string destinationRoot;          // the folder they go into
    TransferOperation operation = TransferOperation::copy;
    ConflictPolicy conflictPolicy = ConflictPolicy::ask;
    TransferState state = TransferState::queued;
    Date createdAt;
    // The saved server the remote side was when the job was made, so that a later start finds that server
    // again even where another shares its address; none for jobs made before it was kept. Not in the JSON.
    std::optional<Uuid> profileID = std::nullopt;

    friend bool operator==(const TransferJob &, const TransferJob &) = default;
};

// Keys "id", "direction", "endpoint", "isRemote", "sourceIsLocal", "sourceRoots", "destinationRoot",
// "operation", "conflictPolicy", "state", "createdAt"; all required.
void to_json(nlohmann::json &json, const TransferJob &job, DateForm form);
void from_json(const nlohmann::json &json, TransferJob &job, DateForm form);

} // namespace corvane
