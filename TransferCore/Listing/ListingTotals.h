#pragma once

#include "TransferCore/RemoteEntry.h"

#include <cstdint>
#include <ranges>
#include <span>
#include <type_traits>

namespace corvane {

// Counts and sizes for the summary lines under a listing. Pure; any thread.
struct ListingTotals {
    std::int64_t count = 0;        // entries of every kind
    std::int64_t bytes = 0;        // the sizes of the files that have one, saturating at the 64-bit limits
    std::int64_t unknownSizes = 0; // files without a size
    std::int64_t files = 0;        // entries of kind file, with a size or without

    ListingTotals() = default;
    explicit ListingTotals(std::span<const RemoteEntry> entries);
    // Any range of entries, as a pane's shown entries that are not held side by side.
    template <std::ranges::input_range Entries>
    requires(!std::is_convertible_v<const Entries &, std::span<const RemoteEntry>>) explicit ListingTotals(
        const Entries &entries)
    {
        for (const RemoteEntry &entry : entries)
            add(entry);
    }

    friend bool operator==(const ListingTotals &, const ListingTotals &) = default;

private:
    void add(const RemoteEntry &entry);
};

} // namespace corvane
