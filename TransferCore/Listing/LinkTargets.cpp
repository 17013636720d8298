/*
 * Asks the service in listing order where symbolic links lead and stores each answer in its entry,
 * until the limit or a stop request ends the pass.
 */
#include "TransferCore/Listing/LinkTargets.h"

#include "TransferCore/FileService.h"
#include "TransferCore/PathSafety.h"

namespace corvane::LinkTargets {

void fill(FileService &service, const std::string &folder, std::vector<RemoteEntry> &entries,
          std::stop_token stop)
{
    std::size_t looked = 0;
    for (RemoteEntry &entry : entries) {
        if (entry.kind != RemoteEntry::Kind::symlink)
            continue;
        if (looked == linksLookedAt || stop.stop_requested())
            return;
        // Counted before the path is built, so a name that gives no path still uses up a look.
        ++looked;
        if (const std::optional<std::string> path = PathSafety::childPath(folder, entry.name))
            entry.linkTarget = service.linkTarget(*path, stop);
    }
}

} // namespace corvane::LinkTargets
