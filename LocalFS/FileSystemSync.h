#pragma once

#include "LocalFS/FolderSyncGroups.h"

#include <string>

namespace corvane {

// One sync of a whole file system (syncfs(2)) in place of one fsync(2) of each file written to it: many small
// files then cost one flush of the disk's journal and cache, not one each. Only for the file systems whose
// sync is known to write back and report every file's bytes and every folder's entries (ext4, XFS, Btrfs,
// F2FS) or that keep nothing on a disk (tmpfs). A network or FUSE file system may do less than its files'
// own syncs would: their files are synced each. Any thread.
namespace FileSystemSync {

// Whether one sync covers everything written to the file system that holds `folder`. Blocks (statfs(2));
// false where the look fails.
bool coversEverythingIn(const std::string &folder);

// Syncs of the file system that holds each folder, shared by the callers for the same folder at the same
// time (FolderSyncGroups). A failed sync throws TransferError (localFilesystem) "could not make the files
// written in <folder> durable: <system text>".
FolderSyncGroups &shared();

} // namespace FileSystemSync
} // namespace corvane
