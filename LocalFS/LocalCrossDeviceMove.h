#pragma once

#include <stop_token>
#include <string>

namespace corvane::LocalCrossDeviceMove {

// Moves an item to another file system, where rename(2) cannot: copies it to `target` (files, folders with
// everything in them, links as links; mode, times, extended attributes and, where permitted, owner kept),
// then removes `source`. Nothing at `target` is ever replaced: every item is created exclusively. A failure
// or a stop between items ends the move and leaves what was copied so far in place and the source whole; it
// is a TransferError naming `reportedPath` (cancelled for a stop). Blocks; any thread.
void move(const std::string &source, const std::string &target, const std::string &reportedPath,
          std::stop_token stop);

} // namespace corvane::LocalCrossDeviceMove
