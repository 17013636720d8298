#pragma once

// Which entries of a listing a pane shows, and in which order: hidden names, the filter field and the
// only-marked display pick the entries; the sort key and direction order them, folders always first.
//
// A pane asks for its visible entries many times per frame, and a flat listing can hold tens of thousands of
// entries, so the texts the rules compare (collation keys of the names, case-folded names, extensions) are
// made once per entry and listing, when first needed, never once per comparison. Pure values; any thread,
// one thread at a time per PreparedListing.

#include "Corvane/Pane/PaneTypes.h"
#include "TransferCore/Listing/NameSet.h"
#include "TransferCore/RemoteEntry.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// Measured folder sizes by entry name, used where a listing gives no size.
using SortableSizes = std::map<std::string, std::int64_t>;

// The entries a pane shows, in shown order, with their names.
struct VisibleListing {
    std::vector<RemoteEntry> entries;
    std::vector<std::string> names; // of `entries`, in the same order
};

struct VisibleRules {
    bool showsHiddenFiles = false;
    std::string filter;                // as typed; spaces and tabs at its ends do not count
    std::optional<NameSet> onlyMarked; // present: only these names are shown
    PaneSortKey sortKey = PaneSortKey::name;
    bool ascending = true;
};

// The size the size order compares: the listed size, else the measured one, else -1.
std::int64_t sizeForSorting(const RemoteEntry &entry, const SortableSizes &sizes);

// Whether `a` is shown before `b` (the comparator of every order but unsorted). Makes its keys per call:
// for sorting many entries use PreparedListing.
bool sortsBefore(const RemoteEntry &a, const RemoteEntry &b, PaneSortKey key, bool ascending,
                 const SortableSizes &sizes);

// One listing with the keys its rules compare, made when first asked for. Holds `entries` by reference:
// they must outlive it unchanged.
class PreparedListing {
public:
    explicit PreparedListing(const std::vector<RemoteEntry> &entries);

    // The positions in the listing of the visible entries, in shown order.
    std::vector<std::size_t> visible(const VisibleRules &rules, const SortableSizes &sizes) const;

private:
    const std::vector<std::string> &nameKeys() const;
    const std::vector<std::string> &foldedNames() const;
    const std::vector<std::string> &extensions() const;

    const std::vector<RemoteEntry> &entries_;
    mutable std::vector<std::string> nameKeys_;
    mutable std::vector<std::string> foldedNames_;
    mutable std::vector<std::string> extensions_;
};

} // namespace corvane
