/*
 * Picks the folders out of a listing, sorts them by collation key and gives each its full path.
 */
#include "TransferCore/TreeChildren.h"

#include "TransferCore/PathSafety.h"
#include "TransferCore/UnicodeText.h"

#include <algorithm>
#include <utility>

namespace corvane::TreeChildren {

std::vector<Child> children(const std::string &parent, const std::vector<RemoteEntry> &entries)
{
    // One collation key per name, then plain byte comparisons: a folder may hold a hundred thousand.
    std::vector<std::pair<std::string, const RemoteEntry *>> folders;
    // Holds pointers into `entries` rather than copies; they stay valid because the list is not
    // changed during the call.
    for (const RemoteEntry &entry : entries)
        if (entry.kind == RemoteEntry::Kind::directory)
            folders.emplace_back(localizedStandardSortKey(entry.name), &entry);
    std::ranges::stable_sort(folders, {},
                             [](const auto &folder) -> const std::string & { return folder.first; });
    std::vector<Child> result;
    result.reserve(folders.size());
    // Names that PathSafety refuses are dropped here, so the result may be shorter than the space
    // reserved.
    for (const auto &[key, folder] : folders)
        if (std::optional<std::string> path = PathSafety::childPath(parent, folder->name))
            result.push_back(Child{folder->name, std::move(*path)});
    return result;
}

} // namespace corvane::TreeChildren
