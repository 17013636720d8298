/*
 * Decides by age and then by total size which cached copies should go, working only on the list it
 * is given. plan splits the entries into expired and kept ones, and touches the kept ones only if
 * their sum is over the budget.
 */
#include "TransferCore/Preview/PreviewCachePolicy.h"

#include <algorithm>
#include <chrono>

namespace corvane {

const PreviewCachePolicy PreviewCachePolicy::standard{
    .maximumBytes = 524'288'000,
    .maximumAge = 86'400.0,
    .confirmAboveBytes = 52'428'800,
};

bool PreviewCachePolicy::needsConfirmation(std::optional<std::int64_t> size) const
{
    return !size || *size > confirmAboveBytes;
}

std::vector<CachedPreview> PreviewCachePlanner::plan(const std::vector<CachedPreview> &entries,
                                                     const PreviewCachePolicy &policy, Date now)
{
    std::vector<CachedPreview> removed;
    std::vector<CachedPreview> kept;
    std::int64_t total = 0;
    for (const CachedPreview &entry : entries) {
        // A last use in the future gives a negative age, which is never above a limit of zero or
        // more.
        const double age = std::chrono::duration<double>(now - entry.lastUsed).count();
        if (age > policy.maximumAge) {
            removed.push_back(entry);
        } else {
            kept.push_back(entry);
            total += entry.sizeBytes;
        }
    }
    if (total <= policy.maximumBytes)
        return removed;
    // Oldest first: with a budget of 100 and kept sizes 60, 50 and 40 in that order, the total of
    // 150 falls to 90 once the 60 is removed, and the loop stops.
    std::ranges::stable_sort(kept, {}, &CachedPreview::lastUsed);
    for (const CachedPreview &entry : kept) {
        if (total <= policy.maximumBytes)
            break;
        removed.push_back(entry);
        total -= entry.sizeBytes;
    }
    return removed;
}

} // namespace corvane
