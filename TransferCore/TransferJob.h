#pragma once

#include "TransferCore/ConflictPolicy.h"
#include "TransferCore/DatedJson.h"
#include "TransferCore/Endpoint.h"
#include "TransferCore/Place.h"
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
    Place source;                         // the side the items are read from; its path is empty
    Place destination;                    // the side they go to; its path is empty
    std::vector<std::string> sourceRoots; // the items the user chose, in the order chosen
    std::string destinationRoot;          // the folder they go into
    TransferOperation operation = TransferOperation::copy;
    ConflictPolicy conflictPolicy = ConflictPolicy::ask;
    TransferState state = TransferState::queued;
    Date createdAt;

    // The side the job talks to: the destination when it is a server, else the source (this machine when
    // both sides are).
    const Place &serverSide() const { return destination.isThisMachine() ? source : destination; }
    // Upload when the destination is a server, else download (also between two folders of this machine).
    TransferDirection direction() const
    {
        return destination.isThisMachine() ? TransferDirection::download : TransferDirection::upload;
    }

    friend bool operator==(const TransferJob &, const TransferJob &) = default;
};

// How a job's places are stored, in the JSON and in the store's columns: the direction, the one endpoint
// (the server side's, else a stand-in that names no server), whether a server is a side at all, whether the
// source is this machine, and the server side's saved server. A job between two servers keeps only the
// destination's server; its source reads back as a server of no known address (`unknownServer`), which
// nothing can be restarted against.
struct StoredJobSides {
    TransferDirection direction = TransferDirection::download;
    Endpoint endpoint;
    bool isRemote = false;
    bool sourceIsLocal = false;
    std::optional<Uuid> profileID;

    static inline const Endpoint thisMachineStandIn{"localhost", 22, TransferProtocol::sftp};
    static inline const Endpoint unknownServer{};

    static StoredJobSides of(const TransferJob &job);
    // Sets `job.source` and `job.destination`.
    void placeInto(TransferJob &job) const;
};

// Keys "id", "direction", "endpoint", "isRemote", "sourceIsLocal", "sourceRoots", "destinationRoot",
// "operation", "conflictPolicy", "state", "createdAt"; all required. The saved server's id is not in the
// JSON.
void to_json(nlohmann::json &json, const TransferJob &job, DateForm form);
void from_json(const nlohmann::json &json, TransferJob &job, DateForm form);

} // namespace corvane
