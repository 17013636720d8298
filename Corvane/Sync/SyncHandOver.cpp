#include "Corvane/Sync/SyncHandOver.h"

namespace corvane {
namespace {

SourceSnapshot sourceSnapshot(const TwoWaySync::Snapshot &snapshot)
{
    return SourceSnapshot{snapshot.size, snapshot.modifiedAt, std::nullopt};
}

// Copies from `from` onto the other side of each entry, and removals on `on`.
SyncLeg twoWayLeg(std::span<const TwoWaySync::Entry> copies, std::span<const TwoWaySync::Entry> removals,
                  TwoWaySync::Side from)
{
    using TwoWaySync::Side;
    SyncLeg leg;
    for (const TwoWaySync::Entry &entry : copies) {
        const bool toRight = from == Side::left;
        const auto &source = toRight ? entry.left : entry.right;
        leg.files.push_back({toRight ? entry.leftPath : entry.rightPath,
                             toRight ? entry.rightPath : entry.leftPath, source ? source->size : std::nullopt,
                             SyncHandOver::expecting(toRight ? entry.right : entry.left)});
    }
    const Side on = TwoWaySync::otherSide(from);
    for (const TwoWaySync::Entry &entry : removals) {
        const auto &removed = on == Side::left ? entry.left : entry.right;
        leg.removals.push_back({on == Side::left ? entry.leftPath : entry.rightPath,
                                removed ? std::optional(sourceSnapshot(*removed)) : std::nullopt,
                                removed ? removed->size : std::nullopt});
    }
    return leg;
}

} // namespace

QueuePlan SyncLeg::toQueuePlan(JobTerms terms) const
{
    return QueuePlan{files, removals, directories, std::move(terms)};
}

namespace SyncHandOver {

TargetExpectation expecting(const std::optional<TwoWaySync::Snapshot> &snapshot)
{
    return snapshot ? TargetExpectation::matching(sourceSnapshot(*snapshot)) : TargetExpectation::absent();
}

SyncLeg oneWay(std::span<const SyncPlan::Entry> entries)
{
    using SyncPlan::Action;
    SyncLeg leg;
    for (const SyncPlan::Entry &entry : entries) {
        switch (entry.action) {
        case Action::create:
            leg.files.push_back({entry.sourcePath.value_or(""), entry.destinationPath, entry.bytes,
                                 TargetExpectation::absent()});
            break;
        case Action::replace:
            // A replace always has the destination file it was planned over; without one, nothing is there to
            // be expected, and nothing may be overwritten either.
            leg.files.push_back({entry.sourcePath.value_or(""), entry.destinationPath, entry.bytes,
                                 entry.destinationSnapshot
                                     ? TargetExpectation::matching(*entry.destinationSnapshot)
                                     : TargetExpectation::absent()});
            break;
        case Action::removeFromDestination:
            leg.removals.push_back({entry.destinationPath, entry.destinationSnapshot, entry.bytes});
            break;
        case Action::createDirectory:
            leg.directories.push_back(entry.destinationPath);
            break;
        case Action::skip:
            break;
        }
    }
    return leg;
}

SyncLeg toRight(const TwoWaySync::Work &work)
{
    return twoWayLeg(work.copiesToRight, work.removalsFromRight, TwoWaySync::Side::left);
}

SyncLeg toLeft(const TwoWaySync::Work &work)
{
    return twoWayLeg(work.copiesToLeft, work.removalsFromLeft, TwoWaySync::Side::right);
}

} // namespace SyncHandOver
} // namespace corvane
