/*
 * Groups durability requests by file system, then has each caller check its own file. sync derives
 * a key from the descriptor, lets the shared stream for that key run syncFiles_, and calls
 * checkWriteBack_ only if that succeeded. The descriptor must stay open until sync returns.
 */
#include "LocalFS/FileSystemSyncGroups.h"

#include "TransferCore/LocalFiles/LocalErrorMapping.h"
#include "TransferCore/LocalFiles/RetryInterrupted.h"
#include "TransferCore/TransferError.h"

#include <cstdio>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace corvane {
namespace {

TransferError systemFailure(int error)
{
    return TransferError(TransferErrorCategory::localFilesystem, std::nullopt,
                         LocalErrorMapping::systemText(error));
}

// The key of the file system holding `descriptor`.
std::string fileSystemOf(int descriptor)
{
    struct stat attributes {};
    if (fstat(descriptor, &attributes) != 0)
        throw systemFailure(errno);
    // Files with the same st_dev share a stream: device 2049 gives "device 2049".
    return "device " + std::to_string(attributes.st_dev);
}

// Linux returns write-back errors from syncfs since 5.8; before, only from fsync.
bool syncfsReportsWriteBackErrors()
{
    static const bool reports = [] {
        utsname names{};
        int major = 0;
        int minor = 0;
        // Release "6.1.0-13" parses as 6 and 1 and passes; 5.4 does not. A release that cannot be
        // read counts as too old, which leaves callers to sync files singly.
        return uname(&names) == 0 && std::sscanf(names.release, "%d.%d", &major, &minor) == 2 &&
               (major > 5 || (major == 5 && minor >= 8));
    }();
    return reports;
}

} // namespace

FileSystemSyncGroups::FileSystemSyncGroups(SyncFiles syncFiles, CheckWriteBack checkWriteBack)
    : syncFiles_(std::move(syncFiles)), checkWriteBack_(std::move(checkWriteBack))
{}

FileSystemSyncGroups &FileSystemSyncGroups::shared()
{
    static FileSystemSyncGroups groups;
    return groups;
}

bool FileSystemSyncGroups::syncsWholeFileSystem(int descriptor)
{
    struct statfs system {};
    if (!syncfsReportsWriteBackErrors() || fstatfs(descriptor, &system) != 0)
        return false;
    switch (static_cast<unsigned long>(system.f_type)) {
    case EXT4_SUPER_MAGIC: // also ext2 and ext3, which share it
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
        return true;
    // An unlisted type gets the cautious answer.
    default:
        return false;
    }
}

void FileSystemSyncGroups::sync(int descriptor)
{
    // The callback receives the number of files covered, which picks between fsync and syncfs
    // below.
    syncs_.sync(fileSystemOf(descriptor), [&](std::uint64_t files) { syncFiles_(descriptor, files); });
    checkWriteBack_(descriptor);
}

int FileSystemSyncGroups::waiting(int descriptor)
{
    return syncs_.waiting(fileSystemOf(descriptor));
}

void FileSystemSyncGroups::syncFilesSystemWide(int descriptor, std::uint64_t files)
{
    if (retryInterrupted([&] { return files == 1 ? fsync(descriptor) : syncfs(descriptor); }) != 0)
        throw systemFailure(errno);
}

void FileSystemSyncGroups::checkFileWriteBack(int descriptor)
{
    constexpr unsigned int waitForAll =
        SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
    // Offset 0 with length 0 means the whole file, from its start to its end.
    if (retryInterrupted([&] { return sync_file_range(descriptor, 0, 0, waitForAll); }) != 0)
        throw systemFailure(errno);
}

} // namespace corvane
