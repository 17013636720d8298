#pragma once

// What a synchronisation scan found and what was planned from it: the listings of both folders (one-way:
// source and destination; two-way: left and right, with the pair's baseline), the plan of the current mode,
// and what stands in its way (entries changed since the scan, sides that cannot replace files safely,
// deletions blocked because a listing is not the whole truth). SyncModel holds one and says when each part
// changes.

#include "TransferCore/Execution/TransferPlan.h"
#include "TransferCore/Sync/SyncPlan.h"
#include "TransferCore/Sync/TwoWaySyncWork.h"

#include <QString>

#include <string>
#include <vector>

namespace corvane {

struct SyncFindings {
    bool scanned = false;

    // One-way.
    std::vector<PlannedFile> sourceFiles;
    std::vector<PlannedFile> destinationFiles;
    std::vector<std::string> sourceDirectories;
    std::vector<std::string> destinationDirectories;
    std::vector<SkippedEntry> sourceSkipped; // never read as deletions
    std::vector<SyncPlan::Entry> plan;

    // Two-way.
    std::vector<PlannedFile> leftFiles;
    std::vector<PlannedFile> rightFiles;
    std::vector<SkippedEntry> leftSkipped; // never read as deletions
    std::vector<SkippedEntry> rightSkipped;
    TwoWaySync::Baseline baseline;
    std::vector<TwoWaySync::Entry> bothWaysPlan;
    std::vector<TwoWaySync::Entry> stale; // of the last re-check

    std::vector<QString> cannotReplace; // the sides written to that cannot replace a file safely
    bool deletionsBlocked = false;
};

} // namespace corvane
