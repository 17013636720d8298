#include "LocalFS/FileSystemSync.h"

#include "TransferCore/LocalFiles/FileDescriptor.h"
#include "TransferCore/LocalFiles/LocalErrorMapping.h"
#include "TransferCore/LocalFiles/RetryInterrupted.h"
#include "TransferCore/TransferError.h"

#include <algorithm>
#include <array>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace corvane::FileSystemSync {
namespace {

constexpr std::array<unsigned long, 5> syncedWhole{EXT4_SUPER_MAGIC, XFS_SUPER_MAGIC, BTRFS_SUPER_MAGIC,
                                                   F2FS_SUPER_MAGIC, TMPFS_MAGIC};

void syncFileSystemOf(const std::string &folder)
{
    const FileDescriptor descriptor(
        retryInterrupted([&] { return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    if (!descriptor.isOpen() || retryInterrupted([&] { return ::syncfs(descriptor.get()); }) != 0)
        throw TransferError(TransferErrorCategory::localFilesystem, std::nullopt,
                            "could not make the files written in " + folder +
                                " durable: " + LocalErrorMapping::systemText(errno));
}

} // namespace

bool coversEverythingIn(const std::string &folder)
{
    struct statfs fileSystem {};
    if (retryInterrupted([&] { return ::statfs(folder.c_str(), &fileSystem); }) != 0)
        return false;
    return std::ranges::find(syncedWhole, static_cast<unsigned long>(fileSystem.f_type)) != syncedWhole.end();
}

FolderSyncGroups &shared()
{
    static FolderSyncGroups groups(syncFileSystemOf);
    return groups;
}

} // namespace corvane::FileSystemSync
