#include "TransferCore/Listing/ListingTotals.h"

#include <limits>

namespace corvane {

ListingTotals::ListingTotals(std::span<const RemoteEntry> entries)
    : count(static_cast<std::int64_t>(entries.size()))
{
    for (const RemoteEntry &entry : entries) {
        if (entry.kind != RemoteEntry::Kind::file)
            continue;
        ++files;
        if (!entry.size) {
            ++unknownSizes;
            continue;
        }
        if (__builtin_add_overflow(bytes, *entry.size, &bytes))
            bytes = *entry.size > 0 ? std::numeric_limits<std::int64_t>::max()
                                    : std::numeric_limits<std::int64_t>::min();
    }
}

} // namespace corvane
