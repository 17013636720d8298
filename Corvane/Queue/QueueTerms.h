#pragma once

// What new work for the queues is made of: the two sides of a route, the terms every job of one enqueue
// shares, a copy or move between the panes, and a synchronisation plan.

#include "TransferCore/FileServiceProvider.h"
#include "TransferCore/Place.h"
#include "TransferCore/Queue/TargetExpectation.h"
#include "TransferCore/SourceSnapshot.h"
#include "TransferCore/TransferJob.h"
#include "TransferCore/Uuid.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

// One side of a route: the provider that serves its files and the place where they are, this machine or a
// saved server (its path empty). The jobs of the route record the place.
struct QueueSide {
    std::shared_ptr<FileServiceProvider> provider;
    Place place;
    // Keys the side's route in place of the place's side key: the inside of an archive is read on this
    // machine, but on a route of its own per archive.
    std::optional<Uuid> ownRoute = std::nullopt;

    // This machine's disk.
    static QueueSide thisMachine();

    // The side key: the own route's identity, else the place's (the profile id, or "local").
    std::string key() const { return ownRoute ? ownRoute->toString() : place.key(); }
};

// What every job of one enqueue shares: the route's two sides, which the jobs record as their places, and
// the job's fields that the caller decides.
struct JobTerms {
    QueueSide source;
    QueueSide destination;
    std::string destinationRoot;
    ConflictPolicy conflictPolicy = ConflictPolicy::ask;
};

// A copy or move between the panes: `sources` (files or folders on the source side) go into the
// destination root. `expectation` guards the target of a transfer of one file (not of a folder).
struct TransferRequest {
    std::vector<std::string> sources;
    TransferOperation operation = TransferOperation::copy;
    JobTerms terms;
    TargetExpectation expectation;
};

// The lines of a synchronisation plan, worked out file by file by the caller.
struct PlanCopy {
    std::string source; // on the source side
    std::string target; // on the destination side
    std::optional<std::int64_t> bytes;
    TargetExpectation expectation;
};
struct PlanRemoval {
    std::string path;                       // on the destination side
    std::optional<SourceSnapshot> snapshot; // the file when the plan was made; the removal checks it
    std::optional<std::int64_t> bytes;
};
struct QueuePlan {
    std::vector<PlanCopy> files;
    std::vector<PlanRemoval> removals;
    std::vector<std::string> directories; // to create on the destination side
    JobTerms terms;                       // the removal job's policy is always skip
};

} // namespace corvane
