#include "LocalFS/LocalDirectoryListing.h"

#include "LocalFS/FolderNames.h"
#include "LocalFS/LocalEntry.h"
#include "TransferCore/LocalFiles/FileDescriptor.h"
#include "TransferCore/LocalFiles/LocalErrorMapping.h"
#include "TransferCore/LocalFiles/RetryInterrupted.h"
#include "TransferCore/UnicodeText.h"

#include <cerrno>
#include <fcntl.h>

namespace corvane::LocalDirectoryListing {
ListingResult lenient(const std::string &folder)
{
    const FileDescriptor descriptor(
        retryInterrupted([&] { return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    if (!descriptor.isOpen())
        throw LocalErrorMapping::fromErrno(errno, FileAccess::reading, folder);
    const auto names = folderNames(descriptor.get());
    if (!names)
        throw LocalErrorMapping::fromErrno(errno, FileAccess::reading, folder);

    ListingResult result;
    result.entries.reserve(names->size());
    for (const std::string &name : *names) {
        if (!isValidUtf8(name)) {
            ++result.unreadable;
            continue;
        }
        struct stat attributes {};
        if (fstatat(descriptor.get(), name.c_str(), &attributes, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT)
                continue;
            throw LocalErrorMapping::fromErrno(errno, FileAccess::reading, folder);
        }
        result.entries.push_back(localEntry(name, attributes));
    }
    return result;
}

std::vector<RemoteEntry> strict(const std::string &folder)
{
    ListingResult listing = lenient(folder);
    if (listing.unreadable > 0)
        throw TransferError(TransferErrorCategory::unsupportedOperation, std::nullopt,
                            std::to_string(listing.unreadable) + " entries in " + folder +
                                " have names that are not valid UTF-8, so the listing would be incomplete",
                            std::nullopt);
    return std::move(listing.entries);
}

} // namespace corvane::LocalDirectoryListing
