#pragma once

// What a synchronisation run hands to the transfer queue: per side written, the copies with what each
// expects to find at its target, the removals with the file each expects to delete, and the folders to make.
// The queue's guarded replace then leaves a file that changed after the re-check untouched (its item needs
// attention) instead of overwriting or deleting it.
//
// One-way: `create` expects nothing at its target, `replace` the destination file as planned; removals
// carry the destination file as planned; `createDirectory` makes a folder. Two-way: a copy expects the
// written side's planned file, or nothing where that side had none; a removal carries the removed file.
// A line that lacks what it needs (a copy's two paths, a removal's file) is left out.
//
// Pure; any thread.

#include "Corvane/Queue/QueueModel.h"
#include "TransferCore/Sync/SyncPlan.h"
#include "TransferCore/Sync/TwoWaySyncWork.h"

#include <span>
#include <string>
#include <vector>

namespace corvane {

// The work of a run on one side: every path is that side's.
struct SyncLeg {
    std::vector<PlanCopy> files;          // sources on the other side, targets on this one
    std::vector<PlanRemoval> removals;    // on this side
    std::vector<std::string> directories; // to make on this side

    bool isEmpty() const { return files.empty() && removals.empty() && directories.empty(); }
    // The leg as a queue plan under `terms` (the route and destination root, which the caller knows).
    QueuePlan toQueuePlan(JobTerms terms) const;
};

namespace SyncHandOver {

// The one-way entries as the destination's leg; `skip` entries add nothing.
SyncLeg oneWay(std::span<const SyncPlan::Entry> entries);

// `work` without the entries that lack what their list needs: the ones the legs below leave out.
TwoWaySync::Work queueable(const TwoWaySync::Work &work);

// The copies and removals of `work` that write to the right side, and those that write to the left.
SyncLeg toRight(const TwoWaySync::Work &work);
SyncLeg toLeft(const TwoWaySync::Work &work);

// The expectation of a guarded write over a file planned as `snapshot`, or of none when there was none.
TargetExpectation expecting(const std::optional<TwoWaySync::Snapshot> &snapshot);

} // namespace SyncHandOver

} // namespace corvane
