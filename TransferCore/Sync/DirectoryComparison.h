#pragma once

// Two folder listings compared file by file, by name, size and modification time: which names each side
// should mark, and why. Only entries of kind file take part. Names are matched exactly and case-sensitively,
// canonically equivalent spellings being one name. Size is judged before time, a missing size or time never
// makes a difference by itself, and times exactly `tolerance` apart are alike. Each side is indexed once in a
// hash map (the first of two equal names counts): linear, nothing sorted. Pure; any thread.

#include "TransferCore/Listing/NameSet.h"
#include "TransferCore/RemoteEntry.h"

#include <optional>
#include <span>
#include <string>
#include <unordered_map>

namespace corvane::DirectoryComparison {

enum class Difference {
    onlyHere,      // a file of this name is on this side only
    differentSize, // both sizes known and unequal
    differentTime, // sizes not different, both times known and further apart than the tolerance
};

struct Result {
    // The names to mark on each side, each spelled as its own listing spells it. A size or time difference is
    // in both maps; onlyHere in one.
    std::unordered_map<std::string, Difference> left;
    std::unordered_map<std::string, Difference> right;

    NameSet leftNames() const;
    NameSet rightNames() const;

    friend bool operator==(const Result &, const Result &) = default;
};

// `toleranceSeconds` is how far apart two modification times may be and still count as the same.
Result compare(std::span<const RemoteEntry> left, std::span<const RemoteEntry> right,
               double toleranceSeconds);

// Whether two modification times are more than `toleranceSeconds` apart.
bool timesDiffer(Date one, Date other, double toleranceSeconds);

// The verdict on two files taken to be the same file: differentSize, differentTime or none. The rule that
// compare applies to each name the two sides share.
std::optional<Difference> fileDifference(const RemoteEntry &left, const RemoteEntry &right,
                                         double toleranceSeconds);

} // namespace corvane::DirectoryComparison
