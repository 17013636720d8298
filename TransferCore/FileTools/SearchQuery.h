#pragma once

// One find-files search: which names to look for and which to leave out, size and modification-date bounds,
// and the text to look for inside the files. A folder walk asks `matches` of every entry it meets; the
// content test is the caller's, with ContentSearch, `containing` as its term and `contentOptions` as its
// options, for each entry that passed. Masks are selection masks (TransferCore/Listing/SelectionMask.h).

#include "TransferCore/FileTools/ContentSearch.h"
#include "TransferCore/StoredDate.h"
#include "TransferCore/TreeWalk.h"

#include <cstdint>
#include <optional>
#include <string>

namespace corvane {

struct SearchQuery {
    std::string nameMask;                    // the names to look for; empty lets every name through
    std::string excludeMask;                 // the names to leave out; empty leaves nothing out
    std::optional<std::int64_t> minimumSize; // bytes, inclusive
    std::optional<std::int64_t> maximumSize; // bytes, inclusive
    std::optional<Date> modifiedAfter;       // inclusive
    std::optional<Date> modifiedBefore;      // inclusive
    std::string containing;                  // the text or pattern to look for inside; empty: none
    ContentSearch::Options contentOptions;

    friend bool operator==(const SearchQuery &, const SearchQuery &) = default;

    // Whether the files found are searched inside.
    bool searchesContents() const { return !containing.empty(); }

    // Whether the entry is a plain file that passes the name, exclusion, size and date tests, in this order.
    // A bound the entry cannot be held to (no size, no date in the listing) fails it. Reads only the entry;
    // pure, any thread.
    bool matches(const TreeWalk::Found &found) const;
};

} // namespace corvane
