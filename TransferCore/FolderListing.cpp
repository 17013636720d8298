/*
 * Sorts each name read from a folder into listed, skipped or counted as unreadable, then gives up
 * the gathered entries either with that count or only when it is zero.
 */
#include "TransferCore/FolderListing.h"

#include "TransferCore/UnicodeText.h"

#include <string>

namespace corvane {

ListedName judgeListedName(std::string_view name)
{
    if (name == "." || name == "..")
        return ListedName::skipped;
    // The length 2 keeps the NUL in the searched set. This test precedes the UTF-8 one, so a name
    // failing both counts once, as notOneName.
    if (name.empty() || name.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos)
        return ListedName::notOneName;
    if (!isValidUtf8(name))
        return ListedName::notText;
    return ListedName::entry;
}

// Leaves withLineBreaks alone: the judgement has no line-feed case, so "a\nb" is admitted here.
bool FolderListing::admit(std::string_view name)
{
    switch (judgeListedName(name)) {
    case ListedName::entry:
        return true;
    case ListedName::skipped:
        return false;
    case ListedName::notText:
        ++notText;
        return false;
    case ListedName::notOneName:
        ++notOneName;
        return false;
    }
    return false;
}

ListingResult FolderListing::lenient() &&
{
    const std::int64_t count = unreadable();
    return ListingResult{std::move(entries), count};
}

std::vector<RemoteEntry> FolderListing::strict(std::string_view folder) &&
{
    if (unreadable() == 0)
        return std::move(entries);
    std::vector<std::string_view> reasons;
    if (notText > 0)
        reasons.push_back("are not valid UTF-8");
    if (withLineBreaks > 0)
        reasons.push_back("hold line breaks");
    if (notOneName > 0)
        reasons.push_back("are not one path component");
    // A non-zero total guarantees a first reason. Two reasons join as "A or B", three as "A, B or
    // C".
    std::string said(reasons.front());
    for (std::size_t i = 1; i < reasons.size(); ++i)
        said.append(i + 1 == reasons.size() ? " or " : ", ").append(reasons[i]);
    throw TransferError::unsupported(std::to_string(unreadable()) + " entries in " + std::string(folder) +
                                     " have names that " + said + ", so the listing would be incomplete");
}

} // namespace corvane
