/*
 * Decides by file system type whether one sync can stand in for many, and holds the process-wide
 * groups that run such syncs through syncfs.
 */
#include "LocalFS/FileSystemSync.h"

#include "TransferCore/LocalFiles/RetryInterrupted.h"

#include <algorithm>
#include <array>
#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace corvane::FileSystemSync {
namespace {

constexpr std::array<unsigned long, 5> syncedWhole{EXT4_SUPER_MAGIC, XFS_SUPER_MAGIC, BTRFS_SUPER_MAGIC,
                                                   F2FS_SUPER_MAGIC, TMPFS_MAGIC};

} // namespace

bool coversEverythingIn(const std::string &folder)
{
    struct statfs fileSystem {};
    if (retryInterrupted([&] { return ::statfs(folder.c_str(), &fileSystem); }) != 0)
        return false;
    // f_type is signed on common platforms, so it is cast to the list's element type before
    // comparing.
    return std::ranges::find(syncedWhole, static_cast<unsigned long>(fileSystem.f_type)) != syncedWhole.end();
}

FolderSyncGroups &shared()
{
    // Built on first use; the language makes that initialization happen once even with concurrent
    // callers.
    static FolderSyncGroups groups([](const std::string &folder) {
        FolderSyncGroups::syncThroughFolder(folder, ::syncfs, "files written");
    });
    return groups;
}

} // namespace corvane::FileSystemSync
