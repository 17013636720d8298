#pragma once

// A two-way plan carried through a run: the work to queue given the user's resolutions, the entries whose
// files changed between the scan and the run, and the baseline to keep after the run.
//
// The new baseline records a copied file's source half as the snapshot the plan copied, never a fresh
// listing of that side: a source edited while the run was under way then differs from the baseline at the
// next scan and is copied again, instead of being taken in as if it had been carried across.
//
// Pure; any thread.

#include "TransferCore/Execution/TransferPlan.h"
#include "TransferCore/Sync/TwoWaySyncPlan.h"

#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace corvane::TwoWaySync {

// What a run queues, each list in plan order.
struct Work {
    std::vector<Entry> copiesToRight;     // the left file copied to the entry's right path
    std::vector<Entry> copiesToLeft;      // the right file copied to the entry's left path
    std::vector<Entry> removalsFromRight; // the right file deleted
    std::vector<Entry> removalsFromLeft;  // the left file deleted

    bool isEmpty() const;

    friend bool operator==(const Work &, const Work &) = default;
};

// The relative paths of the conflicts the user decided; an undecided conflict has none.
using Resolutions = std::map<std::string, Resolution>;

// The four lists of Work.
enum class WorkList { copiesToRight, copiesToLeft, removalsFromRight, removalsFromLeft };

// Copies and removals of the plan, and the decided conflicts: keeping the side that deleted a file carries
// the deletion across, keeping the side that changed it copies it back.
Work work(std::span<const Entry> plan, const Resolutions &resolutions);

// What work() would put in each list, without copying: `visit` is called for each entry it would take, in
// plan order, with the list it would go in.
void visitWork(std::span<const Entry> plan, const Resolutions &resolutions,
               const std::function<void(WorkList, const Entry &)> &visit);

// The entries of which either side is no longer as planned: a file appeared, vanished or could not be
// inspected (it is missing from its side's map), or its size differs or its time is further off than
// `tolerance`. In plan order.
std::vector<Entry> staleEntries(std::span<const Entry> plan, const std::map<std::string, Snapshot> &left,
                                const std::map<std::string, Snapshot> &right, double tolerance);

// The baseline after a run, from the one the plan was made with, the work that was queued and fresh
// listings of both folders. A path is recorded (both halves set, or dropped when neither side has the file)
// only where both sizes are present and equal; elsewhere it keeps its old entry.
Baseline newBaseline(const Baseline &old, std::span<const Entry> plan, std::span<const Entry> copiesToRight,
                     std::span<const Entry> copiesToLeft, std::span<const Entry> removalsFromRight,
                     std::span<const Entry> removalsFromLeft, std::span<const PlannedFile> leftFiles,
                     std::span<const PlannedFile> rightFiles);

} // namespace corvane::TwoWaySync
