/*
 * Keeps a vector sorted by composed name and free of duplicates, and the other operations rely on
 * that order. Single names are found by binary search, while adding or comparing a whole set walks
 * both vectors in step. Incoming names are composed before any comparison, so a precomposed é and
 * an e with a combining accent reach the same entry. The spelling is stored only where it differs
 * from the key.
 */
#include "TransferCore/Listing/NameSet.h"

#include "TransferCore/UnicodeText.h"

#include <algorithm>
#include <iterator>

namespace corvane {
namespace {

// The composed form of a name, copied only where composing changes it.
class ComposedName {
public:
    // The view points into the caller's text when that is already composed, so the text must
    // outlive this object.
    explicit ComposedName(std::string_view name)
    {
        if (isNFC(name)) {
            view_ = name;
        } else {
            owned_ = toNFC(name);
            view_ = owned_;
        }
    }
    std::string_view view() const { return view_; }

private:
    std::string owned_;
    std::string_view view_;
};

} // namespace

NameSet::NameSet(std::initializer_list<std::string> names) : NameSet(std::span<const std::string>(names)) {}

NameSet::NameSet(std::span<const std::string> names)
{
    entries_.reserve(names.size());
    for (const std::string &name : names) {
        std::string composed = toNFC(name);
        entries_.push_back({std::move(composed), {}});
        // The comparison reads the stored key because the local string has just been moved from.
        if (entries_.back().composed != name)
            entries_.back().spelling = name;
    }
    // Stable, so that of equivalent names the first one given stays.
    std::ranges::stable_sort(entries_, {}, &Entry::composed);
    // std::unique rather than the ranges form: clang 14 cannot instantiate libstdc++ 12's ranges subranges.
    entries_.erase(std::unique(entries_.begin(), entries_.end(),
                               [](const Entry &a, const Entry &b) { return a.composed == b.composed; }),
                   entries_.end());
}

// Expects a composed name and returns the first entry not ordered before it. That may be the end
// or a different name, so callers check both.
NameSet::Entries::const_iterator NameSet::lowerBound(std::string_view composed) const
{
    return std::ranges::lower_bound(entries_, composed, {},
                                    [](const Entry &entry) -> std::string_view { return entry.composed; });
}

bool NameSet::contains(std::string_view name) const
{
    const ComposedName composed(name);
    const auto found = lowerBound(composed.view());
    return found != entries_.end() && found->composed == composed.view();
}

bool NameSet::insert(std::string name)
{
    std::string composed = toNFC(name);
    const auto found = lowerBound(composed);
    if (found != entries_.end() && found->composed == composed)
        return false;
    Entry entry{std::move(composed), {}};
    if (entry.composed != name)
        entry.spelling = std::move(name);
    // Nothing has changed the vector since the search, so the position is still valid and
    // inserting there keeps the order.
    entries_.insert(found, std::move(entry));
    return true;
}

void NameSet::insert(const NameSet &names)
{
    // The union needs a separate output, since it may not overlap the ranges it reads.
    Entries merged;
    merged.reserve(entries_.size() + names.entries_.size());
    // Ours go first among equals, so the spellings already here are kept.
    std::ranges::set_union(std::make_move_iterator(entries_.begin()), std::make_move_iterator(entries_.end()),
                           names.entries_.begin(), names.entries_.end(), std::back_inserter(merged), {},
                           &Entry::composed, &Entry::composed);
    entries_ = std::move(merged);
}

bool NameSet::erase(std::string_view name)
{
    const ComposedName composed(name);
    const auto found = lowerBound(composed.view());
    if (found == entries_.end() || found->composed != composed.view())
        return false;
    entries_.erase(found);
    return true;
}

void NameSet::erase(const NameSet &names)
{
    std::erase_if(entries_, [&](const Entry &entry) {
        // The keys on both sides are already composed, so the lookup needs no further conversion.
        const auto found = names.lowerBound(entry.composed);
        return found != names.entries_.end() && found->composed == entry.composed;
    });
}

bool operator==(const NameSet &lhs, const NameSet &rhs)
{
    // Both sides are sorted without duplicates, so equal sets match position by position.
    return std::ranges::equal(lhs.entries_, rhs.entries_, {}, &NameSet::Entry::composed,
                              &NameSet::Entry::composed);
}

} // namespace corvane
