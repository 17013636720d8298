#pragma once

#include <stop_token>
#include <string>

namespace corvane::LocalTreeCopy {

// Copies the item at `source` to `target` on the local disk: a file with its contents, a folder with
// everything in it, a link as a link (never what it points to), a device or pipe as a new node. Mode, times,
// extended attributes and, where permitted, owner are kept. Nothing at `target` is ever replaced: every item
// is created exclusively, so a name that is taken (also when it appears during the copy) is a failure. A
// failure or a stop between items ends the copy and leaves what was copied so far in place; it is a
// TransferError naming `reportedPath` (category cancelled for a stop). Blocks on the file system; any thread.
void copy(const std::string &source, const std::string &target, const std::string &reportedPath,
          std::stop_token stop);

} // namespace corvane::LocalTreeCopy
