/*
 * Runs the planner for one mode, then hands the finished plan and the skipped entries to
 * SyncSafety. The options arrive by value, so switching deletions off here leaves the caller's
 * settings alone.
 */
#include "Corvane/Sync/SyncPlanning.h"

#include "TransferCore/Sync/SyncSafety.h"

namespace corvane::SyncPlanning {

std::vector<SyncPlan::Entry> oneWay(const OneWayLists &lists, SyncPlan::Options options,
                                    bool deletionsBlocked)
{
    options.removesExtras = options.removesExtras && !deletionsBlocked;
    std::vector<SyncPlan::Entry> plan =
        SyncPlan::plan(lists.source, lists.destination, lists.destinationRoot, lists.sourceDirectories,
                       lists.destinationDirectories, options);
    // Has to come after planning, since it works on the planned entries.
    SyncSafety::keepSkippedSources(plan, lists.sourceSkipped, lists.sourceRoot);
    return plan;
}

std::vector<TwoWaySync::Entry> bothWays(const BothWaysLists &lists, TwoWaySync::Options options,
                                        bool deletionsBlocked)
{
    options.propagatesDeletions = options.propagatesDeletions && !deletionsBlocked;
    // Either source is enough: a block already set in the options survives a false argument.
    options.deletionsBlocked = options.deletionsBlocked || deletionsBlocked;
    std::vector<TwoWaySync::Entry> plan =
        TwoWaySync::plan(lists.left, lists.right, lists.leftRoot, lists.rightRoot, lists.baseline, options);
    SyncSafety::keepSkippedFiles(plan, lists.leftSkipped, lists.rightSkipped);
    return plan;
}

} // namespace corvane::SyncPlanning
