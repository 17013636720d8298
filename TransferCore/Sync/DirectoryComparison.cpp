/*
 * Compares the files of two directory listings and marks those found on one side only or differing
 * in size or time. Each listing is first indexed by composed name, then the left index is checked
 * against the right, and a second pass adds what only the right has. Files judged equal get no
 * mark.
 */
#include "TransferCore/Sync/DirectoryComparison.h"

#include "TransferCore/UnicodeText.h"

#include <chrono>
#include <cmath>
#include <vector>

namespace corvane::DirectoryComparison {
namespace {

// The files of a listing by composed name, the first of equal names counting.
std::unordered_map<std::string, const RemoteEntry *> filesByName(std::span<const RemoteEntry> entries)
{
    std::unordered_map<std::string, const RemoteEntry *> files;
    files.reserve(entries.size());
    for (const RemoteEntry &entry : entries) {
        if (entry.kind == RemoteEntry::Kind::file)
            files.try_emplace(toNFC(entry.name), &entry);
    }
    return files;
}

NameSet keysOf(const std::unordered_map<std::string, Difference> &marks)
{
    std::vector<std::string> names;
    names.reserve(marks.size());
    for (const auto &[name, difference] : marks)
        names.push_back(name);
    return NameSet(names);
}

} // namespace

NameSet Result::leftNames() const
{
    return keysOf(left);
}

NameSet Result::rightNames() const
{
    return keysOf(right);
}

std::optional<Difference> fileDifference(const RemoteEntry &left, const RemoteEntry &right,
                                         double toleranceSeconds)
{
    // A value missing on either side counts as no difference, so two files with neither sizes nor
    // dates in common pass as equal. Size is checked first and hides a time difference.
    if (left.size && right.size && *left.size != *right.size)
        return Difference::differentSize;
    if (left.modifiedAt && right.modifiedAt &&
        timesDiffer(*left.modifiedAt, *right.modifiedAt, toleranceSeconds))
        return Difference::differentTime;
    return std::nullopt;
}

bool timesDiffer(Date one, Date other, double toleranceSeconds)
{
    const std::chrono::duration<double> apart = one - other;
    // The limit itself still counts as equal: with a tolerance of 2, times 2.0 seconds apart agree
    // and 2.5 differ, in either direction.
    return std::fabs(apart.count()) > toleranceSeconds;
}

Result compare(std::span<const RemoteEntry> left, std::span<const RemoteEntry> right, double toleranceSeconds)
{
    const auto leftFiles = filesByName(left);
    const auto rightFiles = filesByName(right);
    Result result;
    for (const auto &[name, leftFile] : leftFiles) {
        const auto found = rightFiles.find(name);
        if (found == rightFiles.end()) {
            // Marks use each listing's own spelling, not the composed key, so they can be looked
            // up by the entry's name. A directory of the same name on the other side doesn't count
            // as a match.
            result.left.emplace(leftFile->name, Difference::onlyHere);
        } else if (const auto difference = fileDifference(*leftFile, *found->second, toleranceSeconds)) {
            result.left.emplace(leftFile->name, *difference);
            result.right.emplace(found->second->name, *difference);
        }
    }
    for (const auto &[name, rightFile] : rightFiles) {
        if (!leftFiles.contains(name))
            result.right.emplace(rightFile->name, Difference::onlyHere);
    }
    return result;
}

} // namespace corvane::DirectoryComparison
