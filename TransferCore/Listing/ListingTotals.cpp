/*
 * Folds entries one at a time into running totals; entries that are not files raise only the
 * count.
 */
#include "TransferCore/Listing/ListingTotals.h"

#include <limits>

namespace corvane {

ListingTotals::ListingTotals(std::span<const RemoteEntry> entries)
{
    for (const RemoteEntry &entry : entries)
        add(entry);
}

void ListingTotals::add(const RemoteEntry &entry)
{
    ++count;
    if (entry.kind != RemoteEntry::Kind::file)
        return;
    ++files;
    if (!entry.size) {
        ++unknownSizes;
        return;
    }
    // A positive size can only overflow upwards, so its sign picks the limit that replaces the
    // wrapped sum.
    if (__builtin_add_overflow(bytes, *entry.size, &bytes))
        bytes = *entry.size > 0 ? std::numeric_limits<std::int64_t>::max()
                                : std::numeric_limits<std::int64_t>::min();
}

} // namespace corvane
