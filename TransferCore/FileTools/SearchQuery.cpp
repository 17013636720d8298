#include "TransferCore/FileTools/SearchQuery.h"

#include "TransferCore/Listing/SelectionMask.h"

namespace corvane {

bool SearchQuery::matches(const TreeWalk::Found &found) const
{
    const RemoteEntry &entry = found.entry;
    if (entry.kind != RemoteEntry::Kind::file)
        return false;
    // Whether a mask is empty is a question of its whole text: a mask of separators only has no patterns
    // and so lets no name through, and leaves none out.
    if (!nameMask.empty() && !SelectionMask::matches(entry.name, nameMask))
        return false;
    if (!excludeMask.empty() && SelectionMask::matches(entry.name, excludeMask))
        return false;
    if (minimumSize && (!entry.size || *entry.size < *minimumSize))
        return false;
    if (maximumSize && (!entry.size || *entry.size > *maximumSize))
        return false;
    if (modifiedAfter && (!entry.modifiedAt || *entry.modifiedAt < *modifiedAfter))
        return false;
    if (modifiedBefore && (!entry.modifiedAt || *entry.modifiedAt > *modifiedBefore))
        return false;
    return true;
}

} // namespace corvane
