#include "LocalFS/FolderSyncGroups.h"

#include "TransferCore/LocalFiles/FileDescriptor.h"
#include "TransferCore/LocalFiles/LocalErrorMapping.h"
#include "TransferCore/LocalFiles/RetryInterrupted.h"
#include "TransferCore/TransferError.h"

#include <fcntl.h>
#include <unistd.h>

namespace corvane {

FolderSyncGroups::FolderSyncGroups(SyncFolder syncFolder) : syncFolder_(std::move(syncFolder)) {}

FolderSyncGroups &FolderSyncGroups::shared()
{
    static FolderSyncGroups groups;
    return groups;
}

void FolderSyncGroups::sync(const std::string &folder)
{
    syncs_.sync(folder, [&](std::uint64_t) { syncFolder_(folder); });
}

int FolderSyncGroups::waiting(const std::string &folder)
{
    return syncs_.waiting(folder);
}

void FolderSyncGroups::fsyncFolder(const std::string &folder)
{
    const FileDescriptor descriptor(
        retryInterrupted([&] { return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    if (!descriptor.isOpen() || retryInterrupted([&] { return ::fsync(descriptor.get()); }) != 0)
        throw TransferError(TransferErrorCategory::localFilesystem, std::nullopt,
                            "could not make the names in " + folder +
                                " durable: " + LocalErrorMapping::systemText(errno));
}

} // namespace corvane
