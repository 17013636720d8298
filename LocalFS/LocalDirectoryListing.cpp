/*
 * Reads the names in a folder through one open descriptor, then looks up each admitted name's
 * attributes relative to it and collects the entries in a FolderListing. Both public functions run
 * this same read and differ only in which FolderListing call turns the result into their answer.
 */
#include "LocalFS/LocalDirectoryListing.h"

#include "LocalFS/FolderNames.h"
#include "LocalFS/LocalEntry.h"
#include "TransferCore/FolderListing.h"
#include "TransferCore/LocalFiles/FileDescriptor.h"
#include "TransferCore/LocalFiles/LocalErrorMapping.h"
#include "TransferCore/LocalFiles/RetryInterrupted.h"

#include <cerrno>
#include <fcntl.h>

namespace corvane::LocalDirectoryListing {
namespace {

FolderListing listFolder(const std::string &folder)
{
    // O_DIRECTORY makes the open fail with ENOTDIR when the path is not a folder.
    const FileDescriptor descriptor(
        retryInterrupted([&] { return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    if (!descriptor.isOpen())
        throw LocalErrorMapping::fromErrno(errno, FileAccess::reading, folder);
    auto names = folderNames(descriptor.get());
    if (!names)
        throw LocalErrorMapping::fromErrno(errno, FileAccess::reading, folder);

    // Each name moves into its entry: a copy would leave the read names behind as holes between the entries'
    // names, memory a large folder keeps while it is shown.
    FolderListing listing;
    listing.entries.reserve(names->size());
    for (std::string &name : *names) {
        if (!listing.admit(name))
            continue;
        struct stat attributes {};
        // Going through the descriptor keeps the lookups in the folder whose names were read, even
        // if its path is renamed meanwhile.
        if (fstatat(descriptor.get(), name.c_str(), &attributes, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT)
                continue;
            throw LocalErrorMapping::fromErrno(errno, FileAccess::reading, folder);
        }
        listing.entries.push_back(localEntry(std::move(name), attributes));
    }
    return listing;
}

} // namespace

ListingResult lenient(const std::string &folder)
{
    return listFolder(folder).lenient();
}

std::vector<RemoteEntry> strict(const std::string &folder)
{
    return listFolder(folder).strict(folder);
}

} // namespace corvane::LocalDirectoryListing
