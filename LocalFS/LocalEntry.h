#pragma once

#include "TransferCore/RemoteEntry.h"

#include <string>
#include <sys/stat.h>

namespace corvane {

// The RemoteEntry of a local item from its own attributes (lstat, never following a link): kind tested as
// symlink, then directory, then regular file, else other; size for everything but folders; the content
// modification time; the mode's permission, set-id and sticky bits.
RemoteEntry localEntry(std::string name, const struct stat &attributes);

} // namespace corvane
