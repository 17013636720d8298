#pragma once

#include "TransferCore/RemoteEntry.h"

#include <cstdint>
#include <vector>

namespace corvane {

// What a tolerant listing returns: the readable entries in the back-end's order, and how many entries were
// left out because they could not be read (a name that is not UTF-8, a listing line of an unknown form).
struct ListingResult {
    std::vector<RemoteEntry> entries;
    std::int64_t unreadable = 0;

    friend bool operator==(const ListingResult &, const ListingResult &) = default;
};

} // namespace corvane
