#include "TransferCore/Sync/TwoWaySyncPlan.h"

#include "TransferCore/Sync/DirectoryComparison.h"
#include "TransferCore/Sync/SyncPaths.h"

#include <algorithm>
#include <unordered_set>

namespace corvane::TwoWaySync {
namespace {

// Both sizes present and unequal, or both times present and further apart than the tolerance.
bool changed(const Snapshot &now, const Snapshot &then, double tolerance)
{
    if (now.size && then.size && *now.size != *then.size)
        return true;
    return now.modifiedAt && then.modifiedAt &&
           DirectoryComparison::timesDiffer(*now.modifiedAt, *then.modifiedAt, tolerance);
}

// Both sizes present and equal, and the times within the tolerance unless one is missing.
bool alike(const Snapshot &one, const Snapshot &other, double tolerance)
{
    if (!one.size || !other.size || *one.size != *other.size)
        return false;
    return !one.modifiedAt || !other.modifiedAt ||
           !DirectoryComparison::timesDiffer(*one.modifiedAt, *other.modifiedAt, tolerance);
}

// Known to be the same file: sizes and times all present, sizes equal, times within the tolerance. The only
// ground on which a deletion is carried across.
bool knownAlike(const Snapshot &one, const Snapshot &other, double tolerance)
{
    return one.modifiedAt && other.modifiedAt && alike(one, other, tolerance);
}

// The file survives on `survivor`, was deleted on the other side, and the baseline knows it.
Action deletedOnOneSide(const Snapshot &survivor, const Snapshot &baselineHalf, Side survivingSide,
                        const Options &options)
{
    const Side deletedOn = otherSide(survivingSide);
    if (options.deletionsBlocked)
        return Action::keep(deletedOn);
    if (changed(survivor, baselineHalf, options.timeTolerance))
        return Action::conflictOf(Conflict::changedAndDeleted(deletedOn));
    if (!options.propagatesDeletions)
        return Action::keep(deletedOn);
    if (!knownAlike(survivor, baselineHalf, options.timeTolerance))
        return Action::conflictOf(Conflict::changedAndDeleted(deletedOn));
    return Action::remove(survivingSide);
}

Snapshot snapshotOf(const PlannedFile &file)
{
    return Snapshot{file.size, file.modifiedAt};
}

// The baseline's paths that the masks select, by key in ascending order (the first of equivalent paths).
std::vector<std::pair<std::string, Baseline::const_pointer>> selectedBaseline(const Baseline &baseline,
                                                                              const Options &options)
{
    SyncPaths::NameFilter filter(options.include, options.exclude);
    std::vector<std::pair<std::string, Baseline::const_pointer>> selected;
    selected.reserve(baseline.size());
    for (const auto &item : baseline) {
        if (filter.selects(item.first))
            selected.emplace_back(SyncPaths::key(item.first), &item);
    }
    std::ranges::stable_sort(selected, {}, &std::pair<std::string, Baseline::const_pointer>::first);
    // std::unique rather than the ranges form: clang 14 cannot instantiate libstdc++ 12's ranges subranges.
    selected.erase(std::unique(selected.begin(), selected.end(),
                               [](const auto &a, const auto &b) { return a.first == b.first; }),
                   selected.end());
    return selected;
}

// A removal on a side where a copy of a file whose path differs only in case lands is the same file on a
// case-insensitive side: the removal would delete what the copy wrote. It is kept instead.
void keepCaseOnlyRenames(std::vector<Entry> &entries)
{
    std::unordered_set<std::string> copiedOntoLeft;
    std::unordered_set<std::string> copiedOntoRight;
    for (const Entry &entry : entries) {
        if (entry.action.kind == Action::Kind::copy)
            (entry.action.side == Side::left ? copiedOntoRight : copiedOntoLeft)
                .insert(SyncPaths::foldedKey(entry.relativePath));
    }
    if (copiedOntoLeft.empty() && copiedOntoRight.empty())
        return;
    for (Entry &entry : entries) {
        if (entry.action.kind != Action::Kind::remove)
            continue;
        const auto &copiedOnto = entry.action.side == Side::left ? copiedOntoLeft : copiedOntoRight;
        if (copiedOnto.contains(SyncPaths::foldedKey(entry.relativePath)))
            entry.action = Action::keep(otherSide(entry.action.side));
    }
}

} // namespace

Side otherSide(Side side)
{
    return side == Side::left ? Side::right : Side::left;
}

std::optional<Entry::File> Entry::fileOnSide(Side side) const
{
    const auto &snapshot = side == Side::left ? left : right;
    if (!snapshot)
        return std::nullopt;
    return File{side == Side::left ? leftPath : rightPath, *snapshot};
}

Action classify(const std::optional<Snapshot> &left, const std::optional<Snapshot> &right,
                const std::optional<BaselineEntry> &baseline, const Options &options)
{
    const double tolerance = options.timeTolerance;
    if (!left && !right)
        return Action::adopt();
    if (!left)
        return baseline ? deletedOnOneSide(*right, baseline->right, Side::right, options)
                        : Action::copy(Side::right);
    if (!right)
        return baseline ? deletedOnOneSide(*left, baseline->left, Side::left, options)
                        : Action::copy(Side::left);
    if (!baseline)
        return alike(*left, *right, tolerance) ? Action::adopt()
                                               : Action::conflictOf(Conflict::differentOnBothSides());
    const bool leftChanged = changed(*left, baseline->left, tolerance);
    const bool rightChanged = changed(*right, baseline->right, tolerance);
    if (!leftChanged && !rightChanged)
        return Action::unchanged();
    if (!rightChanged)
        return Action::copy(Side::left);
    if (!leftChanged)
        return Action::copy(Side::right);
    return alike(*left, *right, tolerance) ? Action::adopt()
                                           : Action::conflictOf(Conflict::changedOnBothSides());
}

std::vector<Entry> plan(std::span<const PlannedFile> left, std::span<const PlannedFile> right,
                        std::string_view leftRoot, std::string_view rightRoot, const Baseline &baseline,
                        const Options &options)
{
    const auto leftFiles = SyncPaths::FileIndex::select(left, options.include, options.exclude);
    const auto rightFiles = SyncPaths::FileIndex::select(right, options.include, options.exclude);
    const auto baselineItems = selectedBaseline(baseline, options);

    // A merge of three sequences sorted by key: each path once, in ascending order.
    std::vector<Entry> entries;
    entries.reserve(std::max({leftFiles.size(), rightFiles.size(), baselineItems.size()}));
    auto l = leftFiles.begin();
    auto r = rightFiles.begin();
    auto b = baselineItems.begin();
    while (l != leftFiles.end() || r != rightFiles.end() || b != baselineItems.end()) {
        std::string_view key;
        for (const std::string *candidate :
             {l != leftFiles.end() ? &l->first : nullptr, r != rightFiles.end() ? &r->first : nullptr,
              b != baselineItems.end() ? &b->first : nullptr}) {
            if (candidate != nullptr && (key.data() == nullptr || *candidate < key))
                key = *candidate;
        }
        const PlannedFile *leftFile = l != leftFiles.end() && l->first == key ? (l++)->second : nullptr;
        const PlannedFile *rightFile = r != rightFiles.end() && r->first == key ? (r++)->second : nullptr;
        const auto *baselineItem = b != baselineItems.end() && b->first == key ? (b++)->second : nullptr;

        Entry entry;
        entry.relativePath = leftFile    ? leftFile->relativePath
                             : rightFile ? rightFile->relativePath
                                         : baselineItem->first;
        if (leftFile)
            entry.left = snapshotOf(*leftFile);
        if (rightFile)
            entry.right = snapshotOf(*rightFile);
        entry.action = classify(entry.left, entry.right,
                                baselineItem ? std::optional(baselineItem->second) : std::nullopt, options);
        entry.leftPath = leftFile ? leftFile->sourcePath : SyncPaths::join(leftRoot, entry.relativePath);
        entry.rightPath = rightFile ? rightFile->sourcePath : SyncPaths::join(rightRoot, entry.relativePath);
        entries.push_back(std::move(entry));
    }
    keepCaseOnlyRenames(entries);
    return entries;
}

} // namespace corvane::TwoWaySync
