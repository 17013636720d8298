/*
 * Sorts the planned entries of a synchronisation into the copies, removals and folders of a
 * SyncLeg, which toQueuePlan joins with the route's terms. One-way entries pass through one switch
 * on their action, while two-way work passes through a shared builder once per written side. The
 * two path tests at the top serve that builder and queueable alike, so the work a baseline is
 * recorded from holds the same entries as the legs. Nothing here reads a disk: what a target
 * should hold comes from the snapshots in the entries.
 */
#include "Corvane/Sync/SyncHandOver.h"

#include <algorithm>
#include <functional>
#include <iterator>

namespace corvane {
namespace {

// Only size and modification time are taken from a two-way snapshot; the third member stays unset.
SourceSnapshot sourceSnapshot(const TwoWaySync::Snapshot &snapshot)
{
    return SourceSnapshot{snapshot.size, snapshot.modifiedAt, std::nullopt};
}

// A copy needs a path on both sides; a removal the file it removes, path and snapshot.
bool isCopyable(const TwoWaySync::Entry &entry)
{
    return !entry.leftPath.empty() && !entry.rightPath.empty();
}

// Here `on` is the side that loses the file. Passing this test is what allows the builder below to
// dereference fileOnSide(on).
bool isRemovable(const TwoWaySync::Entry &entry, TwoWaySync::Side on)
{
    const auto file = entry.fileOnSide(on);
    return file && !file->path.empty();
}

// Copies the matching entries in their order and leaves the caller's list as it was.
std::vector<TwoWaySync::Entry> keptWhere(const std::vector<TwoWaySync::Entry> &entries,
                                         const std::function<bool(const TwoWaySync::Entry &)> &keep)
{
    std::vector<TwoWaySync::Entry> kept;
    std::ranges::copy_if(entries, std::back_inserter(kept), keep);
    return kept;
}

// Copies from `from` onto the other side of each entry, and removals on `on`.
SyncLeg twoWayLeg(std::span<const TwoWaySync::Entry> copies, std::span<const TwoWaySync::Entry> removals,
                  TwoWaySync::Side from)
{
    using TwoWaySync::Side;
    SyncLeg leg;
    // The written side is the one opposite `from`: copies from the left go with removals on the
    // right.
    const Side on = TwoWaySync::otherSide(from);
    for (const TwoWaySync::Entry &entry : copies) {
        if (!isCopyable(entry))
            continue;
        const bool toRight = from == Side::left;
        const auto &source = toRight ? entry.left : entry.right;
        // With `from` left, the source is leftPath with the left size, the target is rightPath,
        // and the expectation comes from entry.right, the file about to be replaced. An unknown
        // source size stays empty.
        leg.files.push_back({toRight ? entry.leftPath : entry.rightPath,
                             toRight ? entry.rightPath : entry.leftPath, source ? source->size : std::nullopt,
                             SyncHandOver::expecting(toRight ? entry.right : entry.left)});
    }
    for (const TwoWaySync::Entry &entry : removals) {
        if (!isRemovable(entry, on))
            continue;
        const TwoWaySync::Entry::File removed = *entry.fileOnSide(on);
        leg.removals.push_back({removed.path, sourceSnapshot(removed.snapshot), removed.snapshot.size});
    }
    return leg;
}

} // namespace

QueuePlan SyncLeg::toQueuePlan(JobTerms terms) const
{
    // The lists are copied, so the leg stays whole; runSyncPlan still counts its files and
    // removals afterwards.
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
        // A line without the paths its action needs is left out.
        if (entry.destinationPath.empty())
            continue;
        const bool copies = entry.action == Action::create || entry.action == Action::replace;
        // Removals and folders need no source path, so only create and replace are tested. The
        // switch dereferences sourcePath on the strength of this check.
        if (copies && (!entry.sourcePath || entry.sourcePath->empty()))
            continue;
        switch (entry.action) {
        case Action::create:
            leg.files.push_back(
                {*entry.sourcePath, entry.destinationPath, entry.bytes, TargetExpectation::absent()});
            break;
        case Action::replace:
            // A replace always has the destination file it was planned over; without one, nothing is there to
            // be expected, and nothing may be overwritten either.
            leg.files.push_back({*entry.sourcePath, entry.destinationPath, entry.bytes,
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

TwoWaySync::Work queueable(const TwoWaySync::Work &work)
{
    using TwoWaySync::Side;
    // The braces fill Work by position, so these four lists must stay in the order of its members.
    return TwoWaySync::Work{
        keptWhere(work.copiesToRight, isCopyable), keptWhere(work.copiesToLeft, isCopyable),
        keptWhere(work.removalsFromRight, [](const auto &entry) { return isRemovable(entry, Side::right); }),
        keptWhere(work.removalsFromLeft, [](const auto &entry) { return isRemovable(entry, Side::left); })};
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
