/*
 * Carries out file operations on local paths, with direct system calls or through the helpers for
 * listing, removal, Trash, checksums and byte streams. Where a failed system call ends an
 * operation, fail() turns errno into the thrown error. Putting a finished file in place and making
 * it last are separate steps: replaceAtomically only renames, makeNameDurable syncs one folder,
 * and makeWrittenDurable syncs whole file systems for a group of files.
 */
#include "LocalFS/LocalFileService.h"

#include "LocalFS/FileSystemSync.h"
#include "LocalFS/FileTimes.h"
#include "LocalFS/FolderSyncGroups.h"
#include "LocalFS/HomeFolder.h"
#include "LocalFS/LocalByteReader.h"
#include "LocalFS/LocalByteWriter.h"
#include "LocalFS/LocalChecksum.h"
#include "LocalFS/LocalCrossDeviceMove.h"
#include "LocalFS/LocalDirectoryListing.h"
#include "LocalFS/LocalEntry.h"
#include "LocalFS/LocalTrash.h"
#include "LocalFS/LocalTreeRemoval.h"
#include "TransferCore/LocalFiles/LocalErrorMapping.h"
#include "TransferCore/MarkedNames.h"
#include "TransferCore/PathText.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <set>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace corvane {
namespace {

// Reads errno itself, so it has to be the first call after the one that failed; another library
// call in between could change the value.
[[noreturn]] void fail(FileAccess access, const std::string &path)
{
    throw LocalErrorMapping::fromErrno(errno, access, path);
}

// The replace-item operation keeps these attributes of the replaced file on the result.
void carryOverAttribute(const char *name, const std::string &from, const std::string &to)
{
    // A size of 0 asks only for the value's length; a negative answer, as for a missing attribute,
    // leaves `to` as it is. If the value grows before the second call, that call fails and nothing
    // is carried over.
    const ssize_t size = lgetxattr(from.c_str(), name, nullptr, 0);
    if (size < 0)
        return;
    std::string value(static_cast<std::size_t>(size), '\0');
    const ssize_t read = lgetxattr(from.c_str(), name, value.data(), value.size());
    if (read >= 0)
        lsetxattr(to.c_str(), name, value.data(), static_cast<std::size_t>(read), 0);
}

std::string folderHolding(const std::string &path)
{
    // Trailing slashes go first, so that "/a/b/" gives the folder holding b and not b itself. A
    // bare name has no folder part and lies in the current folder, ".".
    const std::string folder = PathText::folderOf(PathText::withoutTrailingSlashes(path));
    return folder.empty() ? "." : folder;
}

} // namespace

Capabilities LocalFileService::capabilities() const
{
    Capabilities table;
    for (const Capability capability :
         {Capability::list, Capability::stat, Capability::read, Capability::write, Capability::mkdir,
          Capability::rename, Capability::remove, Capability::permissions, Capability::timestamps,
          Capability::resumeDownload, Capability::resumeUpload, Capability::atomicReplace,
          Capability::serverChecksum})
        table.values[capability] = Support::supported;
    return table;
}

std::string LocalFileService::homeDirectory(std::stop_token)
{
    return currentHomeFolder();
}

std::vector<RemoteEntry> LocalFileService::listDirectory(const std::string &path, std::stop_token)
{
    return LocalDirectoryListing::strict(path);
}

ListingResult LocalFileService::listDirectoryLenient(const std::string &path, std::stop_token)
{
    return LocalDirectoryListing::lenient(path);
}

RemoteEntry LocalFileService::stat(const std::string &path, std::stop_token)
{
    // With a trailing slash lstat would follow a link to a folder instead of describing the link.
    // Errors still name the path as given.
    const std::string item(PathText::withoutTrailingSlashes(path));
    struct stat attributes {};
    if (::lstat(item.c_str(), &attributes) != 0)
        fail(FileAccess::reading, path);
    // The root is named "/", as the system names it.
    return localEntry(item == "/" ? item : std::string(PathText::lastComponent(item)), attributes);
}

std::optional<RemoteEntry::Kind> LocalFileService::linkTarget(const std::string &path, std::stop_token)
{
    struct stat attributes {};
    // Any failure gives nullopt, so a dangling link, a loop and a target that may not be reached
    // look the same to the caller.
    if (::stat(path.c_str(), &attributes) != 0)
        return std::nullopt;
    return localEntry({}, attributes).kind;
}

void LocalFileService::makeDirectory(const std::string &path, std::stop_token)
{
    if (::mkdir(path.c_str(), 0777) != 0)
        fail(FileAccess::writing, path);
}

void LocalFileService::remove(const std::string &path, std::stop_token)
{
    LocalTreeRemoval::remove(std::string(PathText::withoutTrailingSlashes(path)), path);
}

void LocalFileService::rename(const std::string &from, const std::string &to, std::stop_token stop)
{
    const std::string source(PathText::withoutTrailingSlashes(from));
    const std::string target(PathText::withoutTrailingSlashes(to));
    // The kernel checks for an existing target and renames in one step, so an item created in
    // between cannot be overwritten. Only EXDEV goes on to the copy; EEXIST and other errors are
    // final.
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return;
    if (errno != EXDEV)
        fail(FileAccess::writing, from);
    LocalCrossDeviceMove::move(source, target, from, stop);
}

void LocalFileService::setPermissions(std::uint16_t permissions, const std::string &path, std::stop_token)
{
    if (::chmod(path.c_str(), static_cast<mode_t>(permissions & 07777)) != 0)
        fail(FileAccess::writing, path);
}

void LocalFileService::setModificationTime(Date date, const std::string &path, std::stop_token)
{
    const timespec times[2] = {{0, UTIME_OMIT}, FileTimes::toTimespec(date)};
    if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0)
        fail(FileAccess::writing, path);
}

void LocalFileService::moveToTrash(const std::string &path, std::stop_token)
{
    LocalTrash::moveToTrash(path);
}

std::size_t LocalFileService::longestName(const std::string &folder, std::stop_token)
{
    // pathconf returns -1 both on failure and when there is no limit, so either case falls back to
    // commonNameLimit.
    const long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    if (limit <= 0)
        return commonNameLimit;
    return std::min(static_cast<std::size_t>(limit), commonNameLimit);
}

std::string LocalFileService::checksum(const std::string &path, std::optional<std::int64_t> limit,
                                       std::stop_token stop)
{
    return LocalChecksum::sha256(path, limit, stop);
}

void LocalFileService::replaceAtomically(const std::string &finished, const std::string &replaced,
                                         std::stop_token)
{
    struct stat original {};
    // Mode and attributes go onto the finished file before the rename, so that they are in place
    // when the new content appears at the path. Only a regular file passes them on; a link at
    // `replaced` is itself replaced, not its target.
    if (::lstat(replaced.c_str(), &original) == 0 && S_ISREG(original.st_mode)) {
        ::fchmodat(AT_FDCWD, finished.c_str(), original.st_mode & 07777, AT_SYMLINK_NOFOLLOW);
        carryOverAttribute("user.xdg.comment", replaced, finished);
        carryOverAttribute("user.xdg.tags", replaced, finished);
    }
    // There is no copying fallback for EXDEV, since a copy could be seen half written; both paths
    // must lie on one file system.
    if (::rename(finished.c_str(), replaced.c_str()) != 0)
        fail(FileAccess::writing, replaced);
}

void LocalFileService::makeNameDurable(const std::string &path, std::stop_token)
{
    FolderSyncGroups::shared().sync(folderHolding(path));
}

bool LocalFileService::syncsWrittenTogether(const std::string &path, std::stop_token)
{
    return FileSystemSync::coversEverythingIn(folderHolding(path));
}

void LocalFileService::makeWrittenDurable(std::span<const std::string> paths, std::stop_token)
{
    std::set<std::string> folders;
    for (const std::string &path : paths)
        folders.insert(folderHolding(path));
    std::map<dev_t, std::string> fileSystems; // one folder of each
    for (const std::string &folder : folders) {
        struct stat attributes {};
        if (::stat(folder.c_str(), &attributes) != 0)
            fail(FileAccess::reading, folder);
        // The first folder found on a device stands for it. With two files in /a and one in /b,
        // all on one device, the set holds two folders and the map one, so one sync is made.
        fileSystems.try_emplace(attributes.st_dev, folder);
    }
    // Syncing starts only once each folder has been looked up, so a failed lookup ends the call
    // before a sync has run.
    for (const auto &[device, folder] : fileSystems)
        FileSystemSync::shared().sync(folder);
}

std::unique_ptr<ByteReader> LocalFileService::openReader(const std::string &path, std::int64_t offset,
                                                         std::stop_token)
{
    return std::make_unique<LocalByteReader>(path, offset);
}

std::unique_ptr<ByteWriter> LocalFileService::openWriter(const std::string &path, std::int64_t offset,
                                                         std::stop_token)
{
    return std::make_unique<LocalByteWriter>(path, offset);
}

std::unique_ptr<ByteWriter> LocalFileService::openWriterWithSize(const std::string &path, std::int64_t offset,
                                                                 std::optional<std::int64_t>,
                                                                 std::stop_token stop)
{
    return openWriter(path, offset, stop);
}

} // namespace corvane
