#pragma once

#include "TransferCore/RemoteEntry.h"

#include <cstdint>
#include <span>

namespace corvane {

// Counts and sizes for the summary lines under a listing. Pure; any thread.
struct ListingTotals {
    std::int64_t count = 0;        // entries of every kind
    std::int64_t bytes = 0;        // the sizes of the files that have one, saturating at the 64-bit limits
    std::int64_t unknownSizes = 0; // files without a size
    std::int64_t files = 0;        // entries of kind file, with a size or without

    ListingTotals() = default;
    explicit ListingTotals(std::span<const RemoteEntry> entries);

    friend bool operator==(const ListingTotals &, const ListingTotals &) = default;
};

} // namespace corvane
