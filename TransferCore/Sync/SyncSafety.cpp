/*
 * Filters synchronisation plans so that files a scan skipped are not taken for deleted ones, and
 * picks out one-way entries whose files changed after planning. Skipped entries are put into a set
 * of paths, and a path is covered when it or a folder above it is in that set. Two-way entries are
 * changed in place to keep, whereas one-way removals are erased from the plan. The remaining
 * functions only report: folders left unread, a side that has lost its whole baseline, and stale
 * entries.
 */
#include "TransferCore/Sync/SyncSafety.h"

#include "TransferCore/Sync/SyncPaths.h"

#include <unordered_set>

namespace corvane::SyncSafety {
namespace {

using Reason = SkippedEntry::Reason;
using TwoWaySync::Action;
using TwoWaySync::Conflict;
using TwoWaySync::Side;

// The skipped paths of one side, to ask whether a path is one of them or lies below one.
class SkippedPaths {
public:
    explicit SkippedPaths(std::span<const SkippedEntry> skipped)
    {
        for (const SkippedEntry &entry : skipped) {
            std::string path = entry.path;
            // Trailing slashes are stripped because covers tests folders without one: "/r/a/" has
            // to be stored as "/r/a" to be found. A lone "/" is kept.
            while (path.size() > 1 && path.ends_with('/'))
                path.pop_back();
            paths_.insert(std::move(path));
        }
    }

    bool covers(std::string_view path) const
    {
        if (paths_.empty())
            return false;
        // The path itself, then each folder above it.
        for (std::string_view rest = path;;) {
            // Steps up by whole components: "/r/a/b.txt" is tested as itself, then as "/r/a", then
            // as "/r". A skipped "/r/a" therefore does not cover "/r/ab".
            if (paths_.contains(std::string(rest)))
                return true;
            const std::size_t slash = rest.rfind('/');
            if (slash == std::string_view::npos || slash == 0)
                return false;
            rest = rest.substr(0, slash);
        }
    }

private:
    std::unordered_set<std::string> paths_;
};

} // namespace

// The returned pointers refer to the elements of `skipped`, which must outlive them.
std::vector<const SkippedEntry *> unreadFolders(std::span<const SkippedEntry> skipped)
{
    std::vector<const SkippedEntry *> unread;
    for (const SkippedEntry &entry : skipped) {
        if (entry.reason.kind == Reason::Kind::unreadable ||
            entry.reason.kind == Reason::Kind::depthLimitReached)
            unread.push_back(&entry);
    }
    return unread;
}

bool holdsNoneOfBaseline(std::span<const PlannedFile> files, const TwoWaySync::Baseline &baseline)
{
    // With no earlier state, as before a first run, there is nothing a side could have lost.
    if (baseline.empty())
        return false;
    std::unordered_set<std::string> keys;
    keys.reserve(baseline.size());
    for (const auto &[path, entry] : baseline)
        keys.insert(SyncPaths::key(path));
    for (const PlannedFile &file : files) {
        // A single shared path is enough to show that the side still holds part of its baseline.
        if (keys.contains(SyncPaths::key(file.relativePath)))
            return false;
    }
    return true;
}

bool isUnderSkipped(std::string_view path, std::span<const SkippedEntry> skipped)
{
    // Builds the whole set for one question; the plan filters below build it once and ask it for
    // many entries.
    return SkippedPaths(skipped).covers(path);
}

void keepSkippedFiles(std::vector<TwoWaySync::Entry> &plan, std::span<const SkippedEntry> leftSkipped,
                      std::span<const SkippedEntry> rightSkipped)
{
    if (leftSkipped.empty() && rightSkipped.empty())
        return;
    const SkippedPaths lefts(leftSkipped);
    const SkippedPaths rights(rightSkipped);
    // Each side is asked with its own path, since the two lists of skipped entries belong to
    // different folder trees.
    const auto skippedOn = [&](const TwoWaySync::Entry &entry, Side side) {
        return side == Side::left ? lefts.covers(entry.leftPath) : rights.covers(entry.rightPath);
    };
    for (TwoWaySync::Entry &entry : plan) {
        const Action &action = entry.action;
        // remove(on: S) means the other side lacks the file; a conflict of a change and a deletion names the
        // side that lacks it.
        std::optional<Side> missingOn;
        // A removal on the right was inferred from a file missing on the left, so the left side's
        // skipped entries decide. If they cover the path, the action becomes keep with left as the
        // side lacking the file.
        if (action.kind == Action::Kind::remove)
            missingOn = TwoWaySync::otherSide(action.side);
        else if (action.kind == Action::Kind::conflict &&
                 action.conflict.kind == Conflict::Kind::changedAndDeleted)
            missingOn = action.conflict.deletedOn;
        if (missingOn && skippedOn(entry, *missingOn))
            entry.action = Action::keep(*missingOn);
    }
}

void keepSkippedSources(std::vector<SyncPlan::Entry> &plan, std::span<const SkippedEntry> sourceSkipped,
                        std::string_view sourceRoot)
{
    if (sourceSkipped.empty())
        return;
    const SkippedPaths skipped(sourceSkipped);
    // Skipped paths are matched under the source root, so the relative path is joined to it first:
    // with root "/s", a removal of "docs/a.txt" is dropped when "/s/docs" was skipped.
    std::erase_if(plan, [&](const SyncPlan::Entry &entry) {
        return entry.action == SyncPlan::Action::removeFromDestination &&
               skipped.covers(SyncPaths::join(sourceRoot, entry.relativePath));
    });
}

// The other actions are planned without overwriting or deleting an existing file, so they have no
// destination state to confirm.
bool rechecksDestination(const SyncPlan::Entry &entry)
{
    return entry.action == SyncPlan::Action::replace ||
           entry.action == SyncPlan::Action::removeFromDestination;
}

std::vector<SyncPlan::Entry> staleOneWay(std::span<const SyncPlan::Entry> plan,
                                         const std::map<std::string, SourceSnapshot> &sources,
                                         const std::map<std::string, SourceSnapshot> &destinations)
{
    const std::vector<SyncPlan::Entry> staleSources = SyncPlan::staleEntries(plan, sources);
    std::unordered_set<std::string> staleSourcePaths;
    for (const SyncPlan::Entry &entry : staleSources)
        staleSourcePaths.insert(entry.relativePath);
    std::vector<SyncPlan::Entry> stale;
    for (const SyncPlan::Entry &entry : plan) {
        // The set holds paths only, so the snapshot test keeps an entry that has no source, such
        // as a removal, from being marked because another entry shares its path.
        bool changed = staleSourcePaths.contains(entry.relativePath) && entry.sourceSnapshot.has_value();
        if (!changed && rechecksDestination(entry)) {
            const auto found = destinations.find(entry.destinationPath);
            // A missing file, or an entry without a planned snapshot, counts as changed: what
            // can't be confirmed is left out of the run.
            changed = found == destinations.end() || !entry.destinationSnapshot ||
                      found->second != *entry.destinationSnapshot;
        }
        if (changed)
            stale.push_back(entry);
    }
    return stale;
}

} // namespace corvane::SyncSafety
