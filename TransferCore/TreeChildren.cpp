#include "TransferCore/TreeChildren.h"

#include "TransferCore/PathSafety.h"
#include "TransferCore/UnicodeText.h"

#include <algorithm>

namespace corvane::TreeChildren {

std::vector<Child> children(const std::string &parent, const std::vector<RemoteEntry> &entries)
{
    std::vector<const RemoteEntry *> folders;
    for (const RemoteEntry &entry : entries)
        if (entry.kind == RemoteEntry::Kind::directory)
            folders.push_back(&entry);
    std::ranges::stable_sort(folders, [](const RemoteEntry *lhs, const RemoteEntry *rhs) {
        return localizedStandardCompare(lhs->name, rhs->name) < 0;
    });
    std::vector<Child> result;
    for (const RemoteEntry *folder : folders)
        if (std::optional<std::string> path = PathSafety::childPath(parent, folder->name))
            result.push_back(Child{folder->name, std::move(*path)});
    return result;
}

} // namespace corvane::TreeChildren
