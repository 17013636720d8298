#pragma once

// The rules that keep a synchronisation from deleting or overwriting what a scan did not see as it is now.
// A listing that is not the whole truth must never read as a deletion: a folder left unread, a side that
// holds none of the files it had after the last run (emptied, or a volume not mounted), and a file the walk
// skipped (a link, an unsafe or colliding name, another kind of entry) all look like files that are gone.
// And a plan made minutes before a run is checked again just before it: a file whose state moved since the
// scan is left out.
//
// Pure; any thread.

#include "TransferCore/Execution/TransferPlan.h"
#include "TransferCore/SourceSnapshot.h"
#include "TransferCore/Sync/SyncPlan.h"
#include "TransferCore/Sync/TwoWaySyncPlan.h"

#include <map>
#include <span>
#include <string>
#include <vector>

namespace corvane::SyncSafety {

// The folders a walk did not read: skipped as unreadable (for any reason, a stop included) or below the
// depth limit, in the order given. Other skipped entries are not folders that were left unread.
std::vector<const SkippedEntry *> unreadFolders(std::span<const SkippedEntry> skipped);

// Whether a side's listing holds none of the baseline's paths while the baseline holds some: the side was
// emptied or its folder is not the one that was synchronised (an unmounted volume shows an empty folder).
// Paths are compared under canonical equivalence.
bool holdsNoneOfBaseline(std::span<const PlannedFile> files, const TwoWaySync::Baseline &baseline);

// Whether `path` is what a skipped entry names or lies inside a skipped folder.
bool isUnderSkipped(std::string_view path, std::span<const SkippedEntry> skipped);

// The two-way plan with every inferred deletion that rests on a file the walk skipped turned into
// `keep(deletedOn:)` of the side that skipped it: a `remove(on: S)` whose file is missing on the other side
// because that side skipped it (or a folder above it), and a `conflict(changedAndDeleted(deletedOn: D))`
// whose file D skipped. Nothing is copied or deleted for such a path.
void keepSkippedFiles(std::vector<TwoWaySync::Entry> &plan, std::span<const SkippedEntry> leftSkipped,
                      std::span<const SkippedEntry> rightSkipped);

// The one-way plan without the removals that rest on a source file the walk skipped: a
// `removeFromDestination` whose path, below `sourceRoot`, a skipped source entry names or lies inside. A
// skipped source (a link, an unsafe or colliding name, another kind of entry) is not a deleted one.
void keepSkippedSources(std::vector<SyncPlan::Entry> &plan, std::span<const SkippedEntry> sourceSkipped,
                        std::string_view sourceRoot);

// The one-way entries to leave out of a run, in plan order: those whose source changed since the scan
// (SyncPlan::staleEntries against `sources`, keyed by relative path), and the `replace` and
// `removeFromDestination` entries whose destination file is missing from `destinations` (keyed by
// destination path) or no longer exactly its planned size and time.
std::vector<SyncPlan::Entry> staleOneWay(std::span<const SyncPlan::Entry> plan,
                                         const std::map<std::string, SourceSnapshot> &sources,
                                         const std::map<std::string, SourceSnapshot> &destinations);

// Whether a one-way entry's destination is looked at again before a run.
bool rechecksDestination(const SyncPlan::Entry &entry);

} // namespace corvane::SyncSafety
