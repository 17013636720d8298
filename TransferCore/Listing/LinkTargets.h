#pragma once

// What the symbolic links of a folder's listing lead to, for a pane that shows a link to a folder as one and
// opens it. Transfers never ask: they never follow a link.
//
// Each link costs the back-end one look (a round trip to a server), so a listing looks at no more than
// `linksLookedAt` of its links; the rest keep no target. Blocks on the back-end: background only.

#include "TransferCore/RemoteEntry.h"

#include <cstddef>
#include <stop_token>
#include <string>
#include <vector>

namespace corvane {

class FileService;

namespace LinkTargets {

constexpr std::size_t linksLookedAt = 128;

// Sets `linkTarget` of the links among `entries`, which `folder` holds, as `service` answers (none for a
// link that leads nowhere). Stops looking once `stop` is requested. Never fails.
void fill(FileService &service, const std::string &folder, std::vector<RemoteEntry> &entries,
          std::stop_token stop);

} // namespace LinkTargets
} // namespace corvane
