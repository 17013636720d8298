#pragma once

#include <string>

namespace corvane::LocalTreeRemoval {

// Removes the item at `path`: a file, a link (never what it points to) or a folder with everything in it.
// Folders are opened without following links and emptied through their descriptors, so a link swapped in
// during the removal never leads outside the tree. Entries that vanish meanwhile are no failure. A failure
// stops at once, leaves what was removed removed, and is a TransferError naming `reportedPath`. Blocks on
// the file system; any thread. "/" itself is refused (EBUSY), never emptied.
void remove(const std::string &path, const std::string &reportedPath);

} // namespace corvane::LocalTreeRemoval
