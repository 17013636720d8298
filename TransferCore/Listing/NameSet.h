#pragma once

// A set of entry names in which two names are the same name when they are canonically equivalent: a name
// typed or pasted in composed form finds the entry a Linux file system keeps in decomposed form, and the
// other way round. Each name is kept in the spelling it was first inserted with; iteration runs in the order
// of the code points of the composed (NFC) names, so it is stable whatever order the names came in.
// A sorted vector underneath: lookups are binary searches, building from a list sorts once, and a union or a
// difference of two sets is one merge. A plain value; copying copies the names. Not synchronised: one thread
// at a time, like any value.

#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

class NameSet {
    struct Entry {
        std::string composed; // the name in NFC: the key
        std::string spelling; // the name as first inserted; empty when it is the composed form
        const std::string &name() const { return spelling.empty() ? composed : spelling; }
    };
    using Entries = std::vector<Entry>; // ordered by `composed`, no two alike

public:
    // Iterates the names as they were inserted.
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::string;
        using difference_type = std::ptrdiff_t;
        using pointer = const std::string *;
        using reference = const std::string &;

        const_iterator() = default;
        reference operator*() const { return position_->name(); }
        pointer operator->() const { return &position_->name(); }
        const_iterator &operator++()
        {
            ++position_;
            return *this;
        }
        const_iterator operator++(int)
        {
            auto before = *this;
            ++position_;
            return before;
        }
        friend bool operator==(const const_iterator &, const const_iterator &) = default;

    private:
        friend class NameSet;
        explicit const_iterator(Entries::const_iterator position) : position_(position) {}
        Entries::const_iterator position_;
    };

    NameSet() = default;
    NameSet(std::initializer_list<std::string> names);
    explicit NameSet(std::span<const std::string> names);

    bool contains(std::string_view name) const;
    // Adds `name` unless an equivalent name is there already; true when it was added. Moves the names after
    // it: build a large set from a list, or add one set to another, rather than name by name.
    bool insert(std::string name);
    void insert(const NameSet &names);
    // Removes the name equivalent to `name`; true when there was one.
    bool erase(std::string_view name);
    void erase(const NameSet &names);
    void clear() { entries_.clear(); }

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    const_iterator begin() const { return const_iterator(entries_.begin()); }
    const_iterator end() const { return const_iterator(entries_.end()); }

    // Equal when both hold the same names up to canonical equivalence, whatever their spellings.
    friend bool operator==(const NameSet &lhs, const NameSet &rhs);

private:
    Entries::const_iterator lowerBound(std::string_view composed) const;

    Entries entries_;
};

} // namespace corvane
