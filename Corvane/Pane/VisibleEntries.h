#pragma once

// Which entries of a listing a pane shows, and in which order: hidden names, the filter field and the
// only-marked display pick the entries; the sort key and direction order them, folders always first.
//
// A pane asks for its visible entries many times per frame, and a flat listing can hold tens of thousands of
// entries, so the texts the rules compare (collation keys of the names, case-folded names, extensions) are
// made once per entry and listing, when first needed, never once per comparison. A listing of 300,000
// entries must stay small in memory, so the shown entries are positions into the listing (shared, never
// copied) and the keys are packed end to end in one buffer per kind. Pure values; any thread, one thread at
// a time per PreparedListing.

#include "Corvane/Pane/PaneTypes.h"
#include "TransferCore/Listing/NameSet.h"
#include "TransferCore/RemoteEntry.h"

#include <compare>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// Measured folder sizes by entry name, used where a listing gives no size.
using SortableSizes = std::map<std::string, std::int64_t>;

// The entries a pane shows, in shown order: read like a vector of entries, held as positions into the
// listing they come from, which they keep alive.
class ShownEntries {
public:
    class Iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = RemoteEntry;
        using difference_type = std::ptrdiff_t;
        using pointer = const RemoteEntry *;
        using reference = const RemoteEntry &;

        Iterator() = default;
        Iterator(const RemoteEntry *listing, const std::uint32_t *position)
            : listing_(listing), position_(position)
        {}
        reference operator*() const { return listing_[*position_]; }
        pointer operator->() const { return &listing_[*position_]; }
        reference operator[](difference_type n) const { return listing_[position_[n]]; }
        Iterator &operator++() { return ++position_, *this; }
        Iterator operator++(int) { return {listing_, position_++}; }
        Iterator &operator--() { return --position_, *this; }
        Iterator operator--(int) { return {listing_, position_--}; }
        Iterator &operator+=(difference_type n) { return position_ += n, *this; }
        Iterator &operator-=(difference_type n) { return position_ -= n, *this; }
        friend Iterator operator+(Iterator i, difference_type n) { return i += n; }
        friend Iterator operator+(difference_type n, Iterator i) { return i += n; }
        friend Iterator operator-(Iterator i, difference_type n) { return i -= n; }
        friend difference_type operator-(Iterator a, Iterator b) { return a.position_ - b.position_; }
        friend bool operator==(Iterator a, Iterator b) { return a.position_ == b.position_; }
        friend auto operator<=>(Iterator a, Iterator b) { return a.position_ <=> b.position_; }

    private:
        const RemoteEntry *listing_ = nullptr;
        const std::uint32_t *position_ = nullptr;
    };
    using value_type = RemoteEntry;
    using size_type = std::size_t;
    using iterator = Iterator;
    using const_iterator = Iterator;

    ShownEntries() = default;
    // `order`: positions in `listing`, which must not be null when `order` holds any.
    ShownEntries(std::shared_ptr<const std::vector<RemoteEntry>> listing, std::vector<std::uint32_t> order);

    std::size_t size() const { return order_.size(); }
    bool empty() const { return order_.empty(); }
    const RemoteEntry &operator[](std::size_t row) const { return (*listing_)[order_[row]]; }
    const RemoteEntry &front() const { return (*this)[0]; }
    const RemoteEntry &back() const { return (*this)[size() - 1]; }
    Iterator begin() const { return {listing_ ? listing_->data() : nullptr, order_.data()}; }
    Iterator end() const { return begin() + static_cast<std::ptrdiff_t>(order_.size()); }
    // A copy of the shown entries.
    operator std::vector<RemoteEntry>() const { return {begin(), end()}; }

    // Entry by entry.
    friend bool operator==(const ShownEntries &lhs, const ShownEntries &rhs);

private:
    std::shared_ptr<const std::vector<RemoteEntry>> listing_;
    std::vector<std::uint32_t> order_;
};

// The entries a pane shows, in shown order, with their names.
struct VisibleListing {
    ShownEntries entries;
    std::vector<std::string> names; // of `entries`, in the same order

    friend bool operator==(const VisibleListing &, const VisibleListing &) = default;
};

// Texts of one kind, one per entry, packed end to end in one buffer.
class PackedTexts {
public:
    std::size_t size() const { return ends_.size(); }
    std::string_view operator[](std::size_t index) const
    {
        const std::size_t start = index == 0 ? 0 : ends_[index - 1];
        return std::string_view(bytes_).substr(start, ends_[index] - start);
    }
    // One text for each of `entries`, made by `make` from its name.
    template <typename Make> void fill(const std::vector<RemoteEntry> &entries, Make make)
    {
        bytes_.clear();
        ends_.clear();
        ends_.reserve(entries.size());
        for (const RemoteEntry &entry : entries) {
            bytes_ += make(entry.name);
            ends_.push_back(bytes_.size());
        }
        bytes_.shrink_to_fit();
    }

private:
    std::string bytes_;
    std::vector<std::size_t> ends_;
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
    const PackedTexts &nameKeys() const;
    const PackedTexts &foldedNames() const;
    const PackedTexts &extensions() const;

    const std::vector<RemoteEntry> &entries_;
    mutable PackedTexts nameKeys_;
    mutable PackedTexts foldedNames_;
    mutable PackedTexts extensions_;
};

} // namespace corvane
