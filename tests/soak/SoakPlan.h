#pragma once

// What one seed of the soak does: its jobs (every route, copies and moves, files of every size class with
// names of every edge class) and its fault schedule. The same seed always makes the same plan.

#include "TransferCore/TransferOperation.h"
#include "TransferCore/Uuid.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace corvane::soak {

// The server side of a route; `local` for a route between two folders of this machine.
enum class Side { local, sftp, scp, ftp, ftps };

struct Route {
    Side server = Side::local;
    bool upload = false; // this machine to the server; else the server to this machine (or local)

    std::string name() const;
    friend bool operator==(const Route &, const Route &) = default;
};

// Every route the soak runs: one between two folders of this machine, an upload and a download each of the
// four protocols.
std::vector<Route> allRoutes();

enum class FaultKind {
    kill,          // kill -9 of the queue process, then a new one recovers the store
    cut,           // the route's link cut at a chosen byte
    stall,         // the route's link stalled, then slowed, for a while
    serverDown,    // the route's server unreachable for a while: every connection cut, new ones refused
    diskFull,      // the disk that holds every target left with no space for a while
    sourceChanged, // a range of an item's source rewritten at a chosen offset
    sourceRemoved, // an item's source removed
    permission,    // an item's source, or its job's target folder, refused to the copy for a while
    pauseResume,   // the job paused, resumed a while later
    cancel,        // the job cancelled
    retry,         // the job's failed items retried
};
inline constexpr int faultKindCount = 11;
std::string kindName(FaultKind kind);
// Whether `kind` can happen on `route` (a link fault needs a server).
bool appliesTo(FaultKind kind, const Route &route);

struct PlannedItem {
    Uuid id;
    std::string name;
    std::int64_t size = 0;
};

struct PlannedJob {
    Uuid id;
    Route route;
    TransferOperation operation = TransferOperation::copy;
    std::vector<PlannedItem> items;
    double startAt = 0; // seconds from the run's start
};

struct Fault {
    double at = 0; // seconds from the run's start
    FaultKind kind = FaultKind::kill;
    std::size_t job = 0;
    std::size_t item = 0;
    std::int64_t amount = 0; // the byte of a cut or of a change
    double lasts = 0;        // seconds until a lasting fault is taken back
};

struct Scale {
    std::int64_t largestFile = 3 << 20;
    int jobsPerRoute = 2;
    int mostItems = 4;
    int mostFaultsPerJob = 3;
    int mostLargeFilesPerJob = 1;
};

struct SoakPlan {
    std::uint64_t seed = 0;
    std::vector<PlannedJob> jobs;
    std::vector<Fault> faults; // by time
    std::int64_t totalBytes() const;
};

SoakPlan makePlan(std::uint64_t seed, const Scale &scale);

// The bytes of a file `size` long drawn from `key`: the same key and size give the same bytes.
std::string fileBytes(std::uint64_t key, std::int64_t size);

} // namespace corvane::soak
