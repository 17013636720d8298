#pragma once

// Planning a synchronisation from the listings a scan made, with nothing deleted while a listing is not the
// whole truth. Pure: a scan plans on the background helper, and the model plans again on the GUI thread
// when an option changes.

#include "TransferCore/Execution/TransferPlan.h"
#include "TransferCore/Sync/SyncPlan.h"
#include "TransferCore/Sync/TwoWaySyncWork.h"

#include <QString>

#include <span>
#include <string>
#include <vector>

namespace corvane {

// What keeps a scan from planning deletions: folders it did not read, sides holding none of the files of
// the baseline.
struct SyncDeletionBlocks {
    std::size_t unreadCount = 0;
    std::string firstUnread;
    std::vector<QString> emptiedSides;
    bool blockDeletions() const { return unreadCount > 0 || !emptiedSides.empty(); }
};

namespace SyncPlanning {

// What the plans are made from; the spans and references outlive the call.
struct OneWayLists {
    std::span<const PlannedFile> source, destination;
    std::span<const std::string> sourceDirectories, destinationDirectories;
    std::span<const SkippedEntry> sourceSkipped;
    const std::string &sourceRoot, &destinationRoot;
};
struct BothWaysLists {
    std::span<const PlannedFile> left, right;
    std::span<const SkippedEntry> leftSkipped, rightSkipped;
    const TwoWaySync::Baseline &baseline;
    const std::string &leftRoot, &rightRoot;
};

std::vector<SyncPlan::Entry> oneWay(const OneWayLists &lists, SyncPlan::Options options,
                                    bool deletionsBlocked);
std::vector<TwoWaySync::Entry> bothWays(const BothWaysLists &lists, TwoWaySync::Options options,
                                        bool deletionsBlocked);

} // namespace SyncPlanning
} // namespace corvane
