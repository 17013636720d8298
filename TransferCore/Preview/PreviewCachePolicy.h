#pragma once

// The rules of the preview cache, free of any file access: how large the cache may grow, how long a copy
// may stay unused, which files are fetched only after the user agrees, and which cached copies to delete.
// Pure; any thread.

#include "TransferCore/StoredDate.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

// One copy in the cache.
struct CachedPreview {
    std::string path;           // absolute path of the cached file
    std::int64_t sizeBytes = 0; // its size
    Date lastUsed;              // its modification time, set to the present on every use

    friend bool operator==(const CachedPreview &, const CachedPreview &) = default;
};

struct PreviewCachePolicy {
    std::int64_t maximumBytes = 0;      // budget for the copies that are not too old
    double maximumAge = 0;              // seconds a copy may stay unused
    std::int64_t confirmAboveBytes = 0; // larger server files are fetched only after the user agrees

    // 500 MiB, one day, 50 MiB.
    static const PreviewCachePolicy standard;

    // True when the size is unknown or larger than confirmAboveBytes (a file of exactly that size is not
    // asked about).
    bool needsConfirmation(std::optional<std::int64_t> size) const;

    friend bool operator==(const PreviewCachePolicy &, const PreviewCachePolicy &) = default;
};

namespace PreviewCachePlanner {

// The copies to delete: first those unused for longer than maximumAge (in the order given; a copy exactly
// that old, or last used in the future, stays), then, when the others together are larger than
// maximumBytes, the least recently used of them (equal times in the order given) until the rest fits.
// Expired copies do not count toward the budget. Never fails.
std::vector<CachedPreview> plan(const std::vector<CachedPreview> &entries, const PreviewCachePolicy &policy,
                                Date now);

} // namespace PreviewCachePlanner

} // namespace corvane
