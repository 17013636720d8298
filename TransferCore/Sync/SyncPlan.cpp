/*
 * Turns two file listings and two folder lists into the ordered steps of a one-way
 * synchronisation, and later tells which of those steps rest on a source that has changed. Both
 * listings become sorted indexes under the same masks; folder entries come first, then one entry
 * for each selected source file, then the removals if asked for. A source file looks for its exact
 * key first and for a case-folded match second. Destination files taken by a folded match are
 * recorded as claimed, which the removal pass reads, so it has to run after the source pass.
 */
#include "TransferCore/Sync/SyncPlan.h"

#include "TransferCore/Sync/SyncPaths.h"
#include "TransferCore/UnicodeText.h"

#include <unordered_map>
#include <unordered_set>

namespace corvane::SyncPlan {
namespace {

SourceSnapshot snapshotOf(const PlannedFile &file)
{
    return SourceSnapshot{file.size, file.modifiedAt, std::nullopt};
}

// What the comparison reads of a file taken to be the same file on both sides: its size and time.
RemoteEntry entryOf(const PlannedFile &file)
{
    return RemoteEntry{{}, RemoteEntry::Kind::file, file.size, file.modifiedAt, std::nullopt};
}

// The destination by folded path, for the source files without an exact match; of destination paths that
// fold alike, the first in order is reachable. Made on first use.
class FoldedDestination {
public:
    // Keeps a reference, and its map stores pointers to the index's own keys, so the index must
    // outlive this object and stay unchanged.
    explicit FoldedDestination(const SyncPaths::FileIndex &destination) : destination_(destination) {}

    // The key of the destination path that folds like `key`, or none.
    const std::string *find(std::string_view key)
    {
        if (!built_) {
            byFolded_.reserve(destination_.size());
            // The index runs in ascending key order and try_emplace ignores later duplicates,
            // which is what makes the first of several paths that fold alike the reachable one.
            for (const auto &[destinationKey, file] : destination_)
                byFolded_.try_emplace(SyncPaths::foldedKey(destinationKey), &destinationKey);
            built_ = true;
        }
        const auto found = byFolded_.find(SyncPaths::foldedKey(key));
        return found == byFolded_.end() ? nullptr : found->second;
    }

private:
    const SyncPaths::FileIndex &destination_;
    bool built_ = false;
    std::unordered_map<std::string, const std::string *> byFolded_;
};

// The keys of every folder that a copied file lies in or below: each parent of a source path and the
// parent's own ancestors ("a/b" gives "a" and "a/b").
std::unordered_set<std::string> foldersFilledByCopies(const SyncPaths::FileIndex &source)
{
    std::unordered_set<std::string> filled;
    for (const auto &[key, file] : source) {
        const auto folder = SyncPaths::parent(key);
        if (!folder)
            continue;
        // Adds each proper ancestor: for the parent "a/b/c" the loop inserts "a" and "a/b", and
        // the insert after it adds "a/b/c" itself.
        for (std::size_t slash = folder->find('/'); slash != std::string::npos;
             slash = folder->find('/', slash + 1))
            filled.insert(folder->substr(0, slash));
        filled.insert(*folder);
    }
    return filled;
}

// Adds an entry for each source folder that neither exists at the destination nor comes into being
// through a file's path. The source index is already masked, so a folder whose files are all
// filtered out still gets its own entry.
void planFolders(std::vector<Entry> &entries, const SyncPaths::FileIndex &source,
                 std::string_view destinationRoot, std::span<const std::string> sourceDirectories,
                 std::span<const std::string> destinationDirectories)
{
    std::unordered_set<std::string> existing;
    for (const std::string &folder : destinationDirectories)
        existing.insert(SyncPaths::key(folder));
    const auto filled = foldersFilledByCopies(source);
    for (const std::string &folder : sourceDirectories) {
        const std::string key = SyncPaths::key(folder);
        if (existing.contains(key) || filled.contains(key))
            continue;
        entries.push_back(Entry{folder, Action::createDirectory, std::nullopt, std::nullopt,
                                SyncPaths::join(destinationRoot, folder), std::nullopt, std::nullopt,
                                std::nullopt});
    }
}

} // namespace

std::vector<Entry> plan(std::span<const PlannedFile> source, std::span<const PlannedFile> destination,
                        std::string_view destinationRoot, std::span<const std::string> sourceDirectories,
                        std::span<const std::string> destinationDirectories, const Options &options)
{
    // The same masks apply to both sides, so a destination file that they leave out can't turn up
    // as a removal either.
    const auto sourceFiles = SyncPaths::FileIndex::select(source, options.include, options.exclude);
    const auto destinationFiles = SyncPaths::FileIndex::select(destination, options.include, options.exclude);
    FoldedDestination foldedDestination(destinationFiles);

    std::vector<Entry> entries;
    // An upper bound: each source folder, source file and destination file adds at most one entry.
    entries.reserve(sourceDirectories.size() + sourceFiles.size() +
                    (options.removesExtras ? destinationFiles.size() : 0));
    planFolders(entries, sourceFiles, destinationRoot, sourceDirectories, destinationDirectories);

    std::unordered_set<std::string_view> claimed; // destination keys taken by a case match
    for (const auto &[key, file] : sourceFiles) {
        Entry entry{file->relativePath, Action::create,    std::nullopt, file->sourcePath, {},
                    file->size,         snapshotOf(*file), std::nullopt};
        const PlannedFile *match = destinationFiles.find(key);
        const bool exact = match != nullptr;
        if (!exact) {
            const std::string *folded = foldedDestination.find(key);
            // The claim comes last in the condition, so a destination that is itself a source path
            // is never claimed. With sources "README" and "Readme" and destination "readme",
            // "README" comes first in order and claims it; the insert then fails for "Readme",
            // which stays a create.
            if (folded != nullptr && !sourceFiles.contains(*folded) && claimed.insert(*folded).second)
                match = destinationFiles.find(*folded);
        }
        if (match != nullptr) {
            // For a case match the last components decide: "Docs/a.txt" against "docs/a.txt" has
            // equal names and is compared by size and time, while "A.txt" against "a.txt" is
            // marked onlyHere without comparing.
            if (exact ||
                canonicallyEqual(SyncPaths::name(file->relativePath), SyncPaths::name(match->relativePath)))
                entry.difference = DirectoryComparison::fileDifference(entryOf(*file), entryOf(*match),
                                                                       options.timeTolerance);
            else
                entry.difference = DirectoryComparison::Difference::onlyHere;
            // Only an exact match can be skipped; a case match is replaced even when size and time
            // agree, because the path's spelling still differs.
            entry.action = exact && !entry.difference ? Action::skip : Action::replace;
            entry.destinationSnapshot = snapshotOf(*match);
        }
        // An exact match is written where it is; anything else under the source's spelling.
        entry.destinationPath =
            exact ? match->sourcePath : SyncPaths::join(destinationRoot, file->relativePath);
        entries.push_back(std::move(entry));
    }

    if (options.removesExtras) {
        for (const auto &[key, file] : destinationFiles) {
            // A claimed file is already covered by a replace under the source's spelling. On a
            // file system that ignores case, removing the old spelling would delete the file just
            // written.
            if (sourceFiles.contains(key) || claimed.contains(key))
                continue;
            entries.push_back(Entry{file->relativePath, Action::removeFromDestination, std::nullopt,
                                    std::nullopt, file->sourcePath, file->size, std::nullopt,
                                    snapshotOf(*file)});
        }
    }
    return entries;
}

std::vector<Entry> staleEntries(std::span<const Entry> plan,
                                const std::map<std::string, SourceSnapshot> &current)
{
    // Keyed by composed form, so a current path spelled with decomposed characters still finds its
    // entry; of two equivalent paths the first in map order counts.
    std::unordered_map<std::string, const SourceSnapshot *> byKey;
    byKey.reserve(current.size());
    for (const auto &[path, snapshot] : current)
        byKey.try_emplace(SyncPaths::key(path), &snapshot);
    std::vector<Entry> stale;
    for (const Entry &entry : plan) {
        if (!entry.sourceSnapshot)
            continue;
        const auto found = byKey.find(SyncPaths::key(entry.relativePath));
        // The comparison is exact and uses no tolerance: a time that moved by one second makes the
        // entry stale, although planning with a tolerance of 2.0 would call such times equal.
        if (found == byKey.end() || found->second->size != entry.sourceSnapshot->size ||
            found->second->modifiedAt != entry.sourceSnapshot->modifiedAt)
            stale.push_back(entry);
    }
    return stale;
}

} // namespace corvane::SyncPlan
