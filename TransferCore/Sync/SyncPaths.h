#pragma once

// Relative paths as both synchronisation planners take them: "/"-separated below a root, no leading "/".
// Two paths are the same path when they are canonically equivalent, and paths are ordered by the code points
// of their composed (NFC) text, never by a locale's collation nor by the bytes of decomposed text: the
// composed text is each path's key. Pure; any thread.

#include "TransferCore/Execution/TransferPlan.h"
#include "TransferCore/Listing/SelectionMask.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane::SyncPaths {

// The last non-empty component; a path without any component is its own name.
std::string_view name(std::string_view relativePath);

// The components without the last one, joined with "/"; none for a path of one component.
std::optional<std::string> parent(std::string_view relativePath);

// `root` and `relativePath` joined by exactly one "/" (none added when `root` ends with one).
std::string join(std::string_view root, std::string_view relativePath);

// The key under which a path is the same path: its composed form; keys order as paths are ordered.
std::string key(std::string_view relativePath);

// The key under which paths are alike when case is ignored: composed and case-folded, without a locale.
std::string foldedKey(std::string_view relativePath);

// The include-then-exclude test of a path's name: selected when `include` is empty or the name matches it,
// and `exclude` is empty or the name does not match it (SelectionMask.matches: a mask of separators only
// matches nothing). Keeps buffers between names, so one filter serves one thread.
class NameFilter {
public:
    NameFilter(std::string_view include, std::string_view exclude);
    bool selects(std::string_view relativePath);

private:
    bool includesAll_;
    bool excludesNone_;
    SelectionMask::Matcher include_;
    SelectionMask::Matcher exclude_;
};

// The files of a listing by key, in ascending order. Points into the listing, which must outlive it.
class FileIndex {
public:
    using Item = std::pair<std::string, const PlannedFile *>; // key, file

    // The files of `files` that the masks select; of two files with the same key the later one counts. A
    // file is selected when `include` is empty or its name matches it, and `exclude` is empty or its name
    // does not match it (SelectionMask.matches: a mask of separators only matches nothing).
    static FileIndex select(std::span<const PlannedFile> files, std::string_view include,
                            std::string_view exclude);

    // The file whose path has `key`, or null.
    const PlannedFile *find(std::string_view key) const;
    bool contains(std::string_view key) const { return find(key) != nullptr; }

    std::size_t size() const { return items_.size(); }
    std::vector<Item>::const_iterator begin() const { return items_.begin(); }
    std::vector<Item>::const_iterator end() const { return items_.end(); }

private:
    std::vector<Item> items_; // ascending by key, no two alike
};

} // namespace corvane::SyncPaths
