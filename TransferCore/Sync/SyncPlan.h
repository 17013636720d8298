#pragma once

// The one-way plan that makes a destination folder tree like a source tree: create the missing files and the
// empty folders no copy brings, replace the files that differ, skip those that match and, when asked, remove
// the destination files the source lacks. Folders are never removed, and masks select files by name only.
//
// Case: a source file with no destination file of its exact path is matched to a destination file whose
// path differs only in case (unless that path is a source path itself), and replaces it under the source's
// spelling; each destination path is claimed by one such match at most, so a run never writes one
// destination file twice. Paths follow SyncPaths (canonical equivalence, code-point order).
//
// Pure; any thread.

#include "TransferCore/EnumText.h"
#include "TransferCore/Execution/TransferPlan.h"
#include "TransferCore/SourceSnapshot.h"
#include "TransferCore/Sync/DirectoryComparison.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::SyncPlan {

enum class Action {
    create,          // the destination has no such file: copy it there
    createDirectory, // the destination lacks this folder and no copy brings it: create it empty
    replace,         // the destination file differs (or matches only when case is ignored): copy over it
    skip,            // the destination file matches
    removeFromDestination, // the destination file has no source counterpart: delete it
};

struct Options {
    std::string include;        // mask of the file names that take part; empty for all
    std::string exclude;        // mask of the file names left out; empty for none
    bool removesExtras = false; // whether destination files without a source are removed
    double timeTolerance = 2.0; // seconds two modification times may be apart and still be equal

    friend bool operator==(const Options &, const Options &) = default;
};

struct Entry {
    std::string relativePath; // as the source (or, for a removal, the destination) spells it
    Action action = Action::skip;
    // For replace: differentSize or differentTime; onlyHere for a match whose names differ in case.
    std::optional<DirectoryComparison::Difference> difference;
    std::optional<std::string> sourcePath;             // create, replace and skip
    std::string destinationPath;                       // the path written, created or deleted
    std::optional<std::int64_t> bytes;                 // the source's size; the destination's for a removal
    std::optional<SourceSnapshot> sourceSnapshot;      // create, replace and skip; no checksum
    std::optional<SourceSnapshot> destinationSnapshot; // replace, skip and removeFromDestination

    friend bool operator==(const Entry &, const Entry &) = default;
};

// The plan: folder entries in the order of `sourceDirectories`, then file entries in ascending path order,
// then removals in ascending order. The directory lists hold the relative paths of every folder below each
// root; the listings' relative paths are below the same roots.
std::vector<Entry> plan(std::span<const PlannedFile> source, std::span<const PlannedFile> destination,
                        std::string_view destinationRoot, std::span<const std::string> sourceDirectories,
                        std::span<const std::string> destinationDirectories, const Options &options);

// The entries whose source changed since the plan, in plan order: `current` (by relative path) holds no
// snapshot for it, or one whose size or time is not exactly the planned one. Entries without a source
// snapshot are never stale.
std::vector<Entry> staleEntries(std::span<const Entry> plan,
                                const std::map<std::string, SourceSnapshot> &current);

} // namespace corvane::SyncPlan

namespace corvane {

template <> struct EnumNames<SyncPlan::Action> {
    static constexpr std::string_view typeName = "SyncPlan.Action";
    static constexpr std::array<std::string_view, 5> names{"create", "createDirectory", "replace", "skip",
                                                           "removeFromDestination"};
};

} // namespace corvane
