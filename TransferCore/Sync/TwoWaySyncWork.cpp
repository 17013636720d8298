/*
 * Turns a two-way plan into queued work before a run and into a new baseline after it. visitWork
 * decides which list an entry goes in, and work collects those calls into four vectors.
 * staleEntries compares the plan's snapshots with a later state of both sides, and newBaseline
 * applies the outcome of the queued entries, read from fresh listings, to a copy of the old
 * baseline. Lookups go through SyncPaths::key, so equivalent spellings of a path meet in one
 * entry.
 */
#include "TransferCore/Sync/TwoWaySyncWork.h"

#include "TransferCore/Sync/DirectoryComparison.h"
#include "TransferCore/Sync/SyncPaths.h"

#include <unordered_map>

namespace corvane::TwoWaySync {
namespace {

// A map by relative path read under canonical equivalence: the first of equivalent paths counts.
template <typename Value> class ByKey {
public:
    template <typename Items, typename PathOf, typename ValueOf>
    ByKey(const Items &items, PathOf pathOf, ValueOf valueOf)
    {
        values_.reserve(items.size());
        for (const auto &item : items)
            values_.try_emplace(SyncPaths::key(pathOf(item)), valueOf(item));
    }

    // Null when no equivalent path was given. The map does not change after construction, so the
    // pointer holds as long as this object does.
    const Value *find(std::string_view path) const
    {
        const auto found = values_.find(SyncPaths::key(path));
        return found == values_.end() ? nullptr : &found->second;
    }

private:
    std::unordered_map<std::string, Value> values_;
};

using Snapshots = ByKey<Snapshot>;

Snapshots snapshotsOf(std::span<const PlannedFile> files)
{
    return Snapshots(
        files, [](const PlannedFile &file) -> const std::string & { return file.relativePath; },
        [](const PlannedFile &file) {
            return Snapshot{file.size, file.modifiedAt};
        });
}

Snapshots snapshotsOf(const std::map<std::string, Snapshot> &snapshots)
{
    return Snapshots(
        snapshots, [](const auto &item) -> const std::string & { return item.first; },
        [](const auto &item) { return item.second; });
}

std::optional<Snapshot> optionalOf(const Snapshot *snapshot)
{
    return snapshot ? std::optional(*snapshot) : std::nullopt;
}

// Still as planned: absent both times, or present both times without a size or time difference.
bool asPlanned(const std::optional<Snapshot> &planned, const Snapshot *now, double tolerance)
{
    // Presence has to match: a file that appeared or vanished since the plan gives false.
    if (!planned || now == nullptr)
        return !planned && now == nullptr;
    // A size missing from either snapshot proves no change, so the times decide.
    if (planned->size && now->size && *planned->size != *now->size)
        return false;
    return !planned->modifiedAt || !now->modifiedAt ||
           !DirectoryComparison::timesDiffer(*planned->modifiedAt, *now->modifiedAt, tolerance);
}

// The baseline being built: paths are replaced under canonical equivalence, whatever spelling the old
// baseline held them in.
class BaselineUpdate {
public:
    explicit BaselineUpdate(const Baseline &old) : baseline_(old)
    {
        for (const auto &[path, entry] : baseline_)
            storedPaths_.try_emplace(SyncPaths::key(path), path);
    }

    // Sets the path's entry when both halves have equal sizes; drops the path when neither side has the file;
    // otherwise leaves it as it is.
    void record(const std::string &path, const std::optional<Snapshot> &left,
                const std::optional<Snapshot> &right)
    {
        // Sizes 120 and 120 replace the entry. Sizes 120 and 80, a missing size or a file on one
        // side only match neither branch, so the next plan still compares with the old entry.
        if (!left && !right) {
            erase(path);
        } else if (left && right && left->size && right->size && *left->size == *right->size) {
            // The old entry may be held under another spelling; without this, insert_or_assign
            // would add a second entry for the same file.
            erase(path);
            baseline_.insert_or_assign(path, BaselineEntry{*left, *right});
            storedPaths_.insert_or_assign(SyncPaths::key(path), path);
        }
    }

    // Call last: this moves the baseline out while storedPaths_ still lists its paths.
    Baseline take() { return std::move(baseline_); }

private:
    void erase(const std::string &path)
    {
        const auto stored = storedPaths_.find(SyncPaths::key(path));
        if (stored == storedPaths_.end())
            return;
        // The baseline is erased first because its key is read through `stored`, which the next
        // line invalidates.
        baseline_.erase(stored->second);
        storedPaths_.erase(stored);
    }

    // Changed together with storedPaths_, whose values are paths present here.
    Baseline baseline_;
    std::unordered_map<std::string, std::string> storedPaths_; // key -> the path as the baseline holds it
};

} // namespace

bool Work::isEmpty() const
{
    return copiesToRight.empty() && copiesToLeft.empty() && removalsFromRight.empty() &&
           removalsFromLeft.empty();
}

void visitWork(std::span<const Entry> plan, const Resolutions &resolutions,
               const std::function<void(WorkList, const Entry &)> &visit)
{
    const ByKey<Resolution> decided(
        resolutions, [](const auto &item) -> const std::string & { return item.first; },
        [](const auto &item) { return item.second; });
    // The side named here is the source, so left leads to copiesToRight; removeOn names the side
    // that loses its file.
    const auto copyFrom = [&](Side from, const Entry &entry) {
        visit(from == Side::left ? WorkList::copiesToRight : WorkList::copiesToLeft, entry);
    };
    const auto removeOn = [&](Side on, const Entry &entry) {
        visit(on == Side::left ? WorkList::removalsFromLeft : WorkList::removalsFromRight, entry);
    };
    for (const Entry &entry : plan) {
        switch (entry.action.kind) {
        case Action::Kind::copy:
            copyFrom(entry.action.side, entry);
            break;
        case Action::Kind::remove:
            removeOn(entry.action.side, entry);
            break;
        case Action::Kind::conflict: {
            const Resolution *resolution = decided.find(entry.relativePath);
            if (resolution == nullptr || *resolution == Resolution::skip)
                break;
            const Side kept = *resolution == Resolution::keepLeft ? Side::left : Side::right;
            // With deletedOn left, keepLeft removes the right file and keepRight copies it back to
            // the left. The kind has to be tested too: deletedOn is also left for the other
            // conflicts, where keepLeft would otherwise delete the right file instead of
            // overwriting it.
            const Conflict &conflict = entry.action.conflict;
            // Keeping the side that deleted the file carries the deletion to the other side.
            if (conflict.kind == Conflict::Kind::changedAndDeleted && conflict.deletedOn == kept)
                removeOn(otherSide(kept), entry);
            else
                copyFrom(kept, entry);
            break;
        }
        // An adopt entry queues nothing, but newBaseline picks it up from the plan itself.
        case Action::Kind::keep:
        case Action::Kind::adopt:
        case Action::Kind::unchanged:
            break;
        }
    }
}

Work work(std::span<const Entry> plan, const Resolutions &resolutions)
{
    // The lists hold copies of the entries, so the result does not depend on the plan staying
    // alive.
    Work result;
    visitWork(plan, resolutions, [&](WorkList list, const Entry &entry) {
        switch (list) {
        case WorkList::copiesToRight:
            result.copiesToRight.push_back(entry);
            break;
        case WorkList::copiesToLeft:
            result.copiesToLeft.push_back(entry);
            break;
        case WorkList::removalsFromRight:
            result.removalsFromRight.push_back(entry);
            break;
        case WorkList::removalsFromLeft:
            result.removalsFromLeft.push_back(entry);
            break;
        }
    });
    return result;
}

std::vector<Entry> staleEntries(std::span<const Entry> plan, const std::map<std::string, Snapshot> &left,
                                const std::map<std::string, Snapshot> &right, double tolerance)
{
    const Snapshots leftNow = snapshotsOf(left);
    const Snapshots rightNow = snapshotsOf(right);
    std::vector<Entry> stale;
    // Entries that queue no work are checked as well, so a changed file under unchanged or adopt
    // is also reported.
    for (const Entry &entry : plan) {
        if (!asPlanned(entry.left, leftNow.find(entry.relativePath), tolerance) ||
            !asPlanned(entry.right, rightNow.find(entry.relativePath), tolerance))
            stale.push_back(entry);
    }
    return stale;
}

Baseline newBaseline(const Baseline &old, std::span<const Entry> plan, std::span<const Entry> copiesToRight,
                     std::span<const Entry> copiesToLeft, std::span<const Entry> removalsFromRight,
                     std::span<const Entry> removalsFromLeft, std::span<const PlannedFile> leftFiles,
                     std::span<const PlannedFile> rightFiles)
{
    const Snapshots leftNow = snapshotsOf(leftFiles);
    const Snapshots rightNow = snapshotsOf(rightFiles);
    const auto fresh = [](const Snapshots &side, const Entry &entry) {
        return optionalOf(side.find(entry.relativePath));
    };
    BaselineUpdate update(old);
    // Nothing was moved for these, so both halves come from the fresh listings. If the sizes no
    // longer agree, record keeps the old entry.
    for (const Entry &entry : plan) {
        if (entry.action.kind == Action::Kind::adopt)
            update.record(entry.relativePath, fresh(leftNow, entry), fresh(rightNow, entry));
    }
    // A copy took place when the written side no longer is as planned; the copied side's half is what was
    // copied.
    for (const Entry &entry : copiesToRight) {
        // The comparison is exact, without a tolerance. A right file planned at 80 bytes and now
        // at 120 counts as written, and is recorded if the planned left size is 120. One with the
        // planned size and time counts as not copied and keeps its old entry.
        if (const auto written = fresh(rightNow, entry); written != entry.right)
            update.record(entry.relativePath, entry.left, written);
    }
    // The halves swap roles: the left one is fresh, the right one is the planned source.
    for (const Entry &entry : copiesToLeft) {
        if (const auto written = fresh(leftNow, entry); written != entry.left)
            update.record(entry.relativePath, written, entry.right);
    }
    // After a completed removal neither side has the file and the path is dropped. If the file is
    // still there, only one side has it, and the old entry stays for the next plan to infer the
    // deletion from.
    for (const auto removals : {removalsFromLeft, removalsFromRight}) {
        for (const Entry &entry : removals)
            update.record(entry.relativePath, fresh(leftNow, entry), fresh(rightNow, entry));
    }
    return update.take();
}

} // namespace corvane::TwoWaySync
