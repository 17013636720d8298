// The checks an archive passes before anything of it is written. They look only at the directory, so a
// refused archive leaves the destination untouched.

#include "TransferCore/Archives/ArchiveEntryNames.h"
#include "TransferCore/Archives/ZipArchive.h"
#include "TransferCore/PathSafety.h"

#include <algorithm>
#include <climits>
#include <unordered_map>

namespace corvane::ZipArchive {
namespace {

constexpr std::int64_t localHeaderSize = 30;
constexpr std::int64_t expansionFloor = 1'073'741'824; // any archive may declare this much in total
constexpr std::int64_t expansionFactor = 400;          // or 400 times its own size, when that is more
constexpr std::int64_t largeEntrySize = 104'857'600;   // entries above this are held to...
constexpr std::int64_t largestEntryRatio = 200;        // ...at most this ratio, in whole numbers

// Two entries whose data overlap share bytes: one compressed stream read as many files, the classic way to
// make a small archive expand without bound.
void checkOverlaps(const std::vector<Entry> &entries)
{
    std::vector<const Entry *> byOffset;
    byOffset.reserve(entries.size());
    for (const auto &entry : entries)
        byOffset.push_back(&entry);
    std::stable_sort(byOffset.begin(), byOffset.end(), [](const Entry *lhs, const Entry *rhs) {
        return lhs->localHeaderOffset < rhs->localHeaderOffset;
    });
    std::int64_t previousEnd = -1;
    for (const Entry *entry : byOffset) {
        if (entry->localHeaderOffset < previousEnd)
            throw Failure::suspiciousExpansion(entry->name);
        previousEnd = entry->localHeaderOffset + localHeaderSize + entry->compressedSize;
    }
}

void checkTotalExpansion(const std::vector<Entry> &entries, std::int64_t archiveSize)
{
    std::int64_t total = 0; // at most 65,534 sizes of 32 bits each: no overflow
    for (const auto &entry : entries)
        total += entry.uncompressedSize;
    const std::int64_t scaled =
        archiveSize > INT64_MAX / expansionFactor ? INT64_MAX : archiveSize * expansionFactor;
    if (total > std::max(scaled, expansionFloor))
        throw Failure::suspiciousExpansion("its contents");
}

bool expandsSuspiciously(const Entry &entry)
{
    return entry.isCompressed && entry.compressedSize >= 1 && entry.uncompressedSize > largeEntrySize &&
           entry.uncompressedSize / entry.compressedSize > largestEntryRatio;
}

} // namespace

void checkEntries(const std::vector<Entry> &entries, std::string_view destination,
                  std::optional<std::int64_t> archiveSize)
{
    checkOverlaps(entries);
    if (archiveSize)
        checkTotalExpansion(entries, *archiveSize);
    std::unordered_map<std::string, std::string_view> earlierByKey;
    for (const auto &entry : entries) {
        const std::string_view name = ArchiveEntryNames::trimmed(entry.name);
        if (auto reason =
                ArchiveEntryNames::unsafeReason(name, destination, ArchiveEntryNames::DotPieces::refused))
            throw Failure::unsafeEntry(entry.name, std::move(*reason));
        const auto [earlier, inserted] = earlierByKey.try_emplace(PathSafety::foldedKey(name), name);
        if (!inserted)
            throw Failure::collidingEntries({std::string(earlier->second), std::string(name)});
        if (expandsSuspiciously(entry))
            throw Failure::suspiciousExpansion(entry.name);
    }
}

} // namespace corvane::ZipArchive
