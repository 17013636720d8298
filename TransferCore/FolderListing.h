#pragma once

// What a listing makes of the names a back-end reads from a folder. A name becomes an entry only when it is
// one path component: joined onto the folder's path it must name a child of that folder and nothing else.
// "." and ".." (the folder itself and its parent) are left out without a count. A name that is empty, holds
// "/" or NUL, or is not valid UTF-8 is counted as unreadable, so that no pane, tool or transfer ever joins it
// onto a path; the strict listing then refuses the whole folder rather than return it shortened. A backslash
// is an ordinary character of a name. Every back-end's listing goes through here. Pure; any thread.

#include "TransferCore/ListingResult.h"
#include "TransferCore/TransferError.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace corvane {

// What a listing does with one name read from a folder.
enum class ListedName {
    entry,      // one name inside the folder: listed
    skipped,    // "." or "..": left out without a count
    notText,    // not valid UTF-8: counted as unreadable
    notOneName, // empty, or holding "/" or NUL: counted as unreadable
};

ListedName judgeListedName(std::string_view name);

// One folder's listing as a back-end gathers it: the entries, and the names left out as unreadable counted
// by reason, so that the strict listing can say why it refuses.
struct FolderListing {
    std::vector<RemoteEntry> entries;
    std::int64_t notText = 0;        // names that are not valid UTF-8
    std::int64_t withLineBreaks = 0; // names holding a line feed, which a shell listing cannot name
    std::int64_t notOneName = 0;     // names that are empty or hold "/" or NUL

    // Whether `name` becomes an entry (the caller adds it); when it does not, counts it by its reason.
    bool admit(std::string_view name);

    std::int64_t unreadable() const { return notText + withLineBreaks + notOneName; }

    // The lenient listing: the entries and the count of unreadable names.
    ListingResult lenient() &&;

    // The strict listing of `folder`: the entries when nothing was unreadable; otherwise fails with
    // unsupportedOperation, "<n> entries in <folder> have names that <reasons>, so the listing would be
    // incomplete", the reasons being those found ("are not valid UTF-8", "hold line breaks", "are not one
    // path component").
    std::vector<RemoteEntry> strict(std::string_view folder) &&;
};

} // namespace corvane
