/*
 * Turns a listing into the positions of the rows to show: one pass drops what the rules hide, then
 * the remaining positions are partitioned or sorted, so the entries themselves stay where they
 * are. The one-off comparison of two entries and the bulk sort both end in factsSortBefore, which
 * keeps their orders alike. The bulk path takes its texts from caches that const methods fill on
 * first use, so a query without a filter never pays for folded names.
 */
#include "Corvane/Pane/VisibleEntries.h"

#include "TransferCore/Listing/ListingCursor.h"
#include "TransferCore/UnicodeText.h"

#include <algorithm>
#include <chrono>

namespace corvane {
namespace {

// What the orders compare of one entry.
struct SortFacts {
    bool isFolder;
    // Borrowed, as is `kind`: the text behind each view must outlive the comparison.
    std::string_view nameKey;
    std::int64_t size;
    std::optional<Date> date;
    std::string_view kind; // lowercased and composed, so that two spellings of one extension are one
};

// Folders first in both directions; within a key's ties the names always run ascending.
bool factsSortBefore(const SortFacts &a, const SortFacts &b, PaneSortKey key, bool ascending)
{
    if (a.isFolder != b.isFolder)
        return a.isFolder;
    // Descending swaps the operands instead of negating the result, so equal entries give false
    // both ways, as std::sort requires. With sizes 5 (a) and 9 (b) descending, the test is 9 < 5,
    // so a does not come first.
    const SortFacts &first = ascending ? a : b;
    const SortFacts &second = ascending ? b : a;
    // Taken from a and b rather than the swapped pair, or a descending order would reverse its
    // ties.
    const bool namesInOrder = a.nameKey < b.nameKey;
    switch (key) {
    case PaneSortKey::size:
        if (a.size == b.size)
            return namesInOrder;
        return first.size < second.size;
    case PaneSortKey::date: {
        // An absent date is earlier than every real one.
        const Date distantPast = Date::min();
        const Date firstDate = first.date.value_or(distantPast);
        const Date secondDate = second.date.value_or(distantPast);
        if (firstDate == secondDate)
            return namesInOrder;
        return firstDate < secondDate;
    }
    case PaneSortKey::kind:
        if (a.kind == b.kind)
            return namesInOrder;
        return first.kind < second.kind;
    // Unsorted compares like name here; PreparedListing::visible returns before it would ask.
    case PaneSortKey::name:
    case PaneSortKey::unsorted:
        break;
    }
    return first.nameKey < second.nameKey;
}

// One key per entry's name, made the first time they are asked for.
template <typename MakeKey>
const PackedTexts &keysOf(const std::vector<RemoteEntry> &entries, PackedTexts &keys, MakeKey makeKey)
{
    // The count alone tells whether the keys are made, so a listing edited in place to the same
    // length would keep its old ones.
    if (keys.size() != entries.size())
        keys.fill(entries, makeKey);
    return keys;
}

} // namespace

ShownEntries::ShownEntries(std::shared_ptr<const std::vector<RemoteEntry>> listing,
                           std::vector<std::uint32_t> order)
    : listing_(std::move(listing)), order_(std::move(order))
{}

bool operator==(const ShownEntries &lhs, const ShownEntries &rhs)
{
    // Compares through the positions, so two different listings that show equal entries in the
    // same order are equal. Different lengths give false.
    return std::equal(lhs.begin(), lhs.end(), rhs.begin(), rhs.end());
}

std::int64_t sizeForSorting(const RemoteEntry &entry, const SortableSizes &sizes)
{
    if (entry.size)
        return *entry.size;
    if (const auto found = sizes.find(entry.name); found != sizes.end())
        return found->second;
    // Below any real size: ascending, an entry of unknown size comes before one of 0 bytes.
    return -1;
}

bool sortsBefore(const RemoteEntry &a, const RemoteEntry &b, PaneSortKey key, bool ascending,
                 const SortableSizes &sizes)
{
    // Named locals because SortFacts only views its texts; they must last until the comparison
    // returns.
    const std::string nameA = localizedStandardSortKey(a.name);
    const std::string nameB = localizedStandardSortKey(b.name);
    const std::string kindA = lowercasedExtension(a.name);
    const std::string kindB = lowercasedExtension(b.name);
    return factsSortBefore(
        {a.kind == RemoteEntry::Kind::directory, nameA, sizeForSorting(a, sizes), a.modifiedAt, kindA},
        {b.kind == RemoteEntry::Kind::directory, nameB, sizeForSorting(b, sizes), b.modifiedAt, kindB}, key,
        ascending);
}

PreparedListing::PreparedListing(const std::vector<RemoteEntry> &entries) : entries_(entries) {}

const PackedTexts &PreparedListing::nameKeys() const
{
    return keysOf(entries_, nameKeys_, localizedStandardSortKey);
}

const PackedTexts &PreparedListing::foldedNames() const
{
    return keysOf(entries_, foldedNames_, foldedNameKey);
}

const PackedTexts &PreparedListing::extensions() const
{
    return keysOf(entries_, extensions_, lowercasedExtension);
}

std::vector<std::size_t> PreparedListing::visible(const VisibleRules &rules, const SortableSizes &sizes) const
{
    // A filter of nothing but spaces and tabs ends up empty and hides nothing.
    const std::string_view filter = trimmed(rules.filter, Trim::horizontalWhiteSpace);
    const std::string foldedFilter = filter.empty() ? std::string() : foldedNameKey(filter);

    std::vector<std::size_t> shown;
    shown.reserve(entries_.size());
    for (std::size_t index = 0; index < entries_.size(); ++index) {
        const std::string &name = entries_[index].name;
        // In a flat listing a name is a relative path: its first component decides, which is the same test.
        if (!rules.showsHiddenFiles && name.starts_with('.'))
            continue;
        // Both sides went through foldedNameKey, so the search compares like with like. The first
        // call makes the keys of the whole listing, later ones only check the count.
        if (!foldedFilter.empty() && foldedNames()[index].find(foldedFilter) == std::string::npos)
            continue;
        if (rules.onlyMarked && !rules.onlyMarked->contains(name))
            continue;
        shown.push_back(index);
    }

    const auto isFolder = [this](std::size_t index) {
        return entries_[index].kind == RemoteEntry::Kind::directory;
    };
    if (rules.sortKey == PaneSortKey::unsorted) {
        // The positions were collected in listing order, and a stable partition keeps that order
        // within the folders and within the files.
        std::stable_partition(shown.begin(), shown.end(), isFolder);
        return shown;
    }

    const PackedTexts &names = nameKeys();
    const PackedTexts *kinds = rules.sortKey == PaneSortKey::kind ? &extensions() : nullptr;
    std::vector<std::int64_t> sortSizes;
    if (rules.sortKey == PaneSortKey::size) {
        // As long as the listing, so that a listing position indexes it directly. Only shown
        // entries are filled in, which costs one map lookup each instead of two per comparison;
        // the other slots are never read.
        sortSizes.resize(entries_.size());
        for (std::size_t index : shown)
            sortSizes[index] = sizeForSorting(entries_[index], sizes);
    }
    const auto facts = [&](std::size_t index) {
        // The 0 and the empty kind stand in when another key is chosen, and factsSortBefore does
        // not read them then.
        return SortFacts{isFolder(index), names[index], sortSizes.empty() ? 0 : sortSizes[index],
                         entries_[index].modifiedAt, kinds ? (*kinds)[index] : std::string_view()};
    };
    std::sort(shown.begin(), shown.end(), [&](std::size_t a, std::size_t b) {
        return factsSortBefore(facts(a), facts(b), rules.sortKey, rules.ascending);
    });
    return shown;
}

} // namespace corvane
