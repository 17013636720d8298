// What bsdtar wrote, looked at from the disk. Nothing here follows a symbolic link: items are examined with
// fstatat(AT_SYMLINK_NOFOLLOW) and folders opened with O_NOFOLLOW, so a link that an archive planted is
// reported, never walked through.

#include "LocalFS/ExternalArchive.h"
#include "LocalFS/ExternalArchiveMessages.h"

#include "TransferCore/LocalFiles/FileDescriptor.h"
#include "TransferCore/LocalFiles/LocalErrorMapping.h"
#include "TransferCore/LocalFiles/RetryInterrupted.h"
#include "TransferCore/PathSafety.h"

#include <limits>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane::ExternalArchive {
namespace {

constexpr mode_t ownerBits = S_IRWXU;

FileDescriptor openFolder(int parent, const char *name)
{
    // O_NOFOLLOW makes the open fail when the last component is a symbolic link, and O_DIRECTORY
    // when it is not a folder. Failure comes back as a closed descriptor with the reason in errno,
    // so callers read errno at once.
    return FileDescriptor(retryInterrupted(
        [&] { return ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); }));
}

// The names in the open folder `folder`, "." and ".." left out. Throws the local disk's error, naming
// `path`, when the folder cannot be read.
std::vector<std::string> namesIn(const FileDescriptor &folder, const std::string &path)
{
    // The stream takes over the descriptor it is given and closedir closes it, so it gets a
    // duplicate: the caller still needs `folder` open to examine and open the children. A
    // duplicate shares its read position with the original, hence the rewind before reading.
    FileDescriptor reading(::dup(folder.get()));
    DIR *stream = reading.isOpen() ? ::fdopendir(reading.get()) : nullptr;
    if (stream == nullptr)
        throw LocalErrorMapping::fromErrno(errno, FileAccess::reading, path);
    // From here the stream owns the descriptor; keeping it in `reading` as well would close it
    // twice.
    reading.release();
    ::rewinddir(stream);
    std::vector<std::string> names;
    // readdir returns null both at the end and on an error, and only errno tells them apart. It is
    // cleared before each call, since the work in the loop body may have set it.
    errno = 0;
    while (const dirent *entry = ::readdir(stream)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
        errno = 0;
    }
    // Saved first because closedir may overwrite errno.
    const int error = errno;
    ::closedir(stream);
    if (error != 0)
        throw LocalErrorMapping::fromErrno(error, FileAccess::reading, path);
    return names;
}

// Gives a folder all owner permission bits when it lacks one.
void openUp(int parent, const char *name, const struct stat &status)
{
    // Adds bits and takes none away: 0555 becomes 0755. The mask 07777 drops the file-type bits
    // that st_mode also carries.
    if (S_ISDIR(status.st_mode) && (status.st_mode & ownerBits) != ownerBits)
        ::fchmodat(parent, name, (status.st_mode | ownerBits) & 07777, 0);
}

enum class ItemChecks {
    made,    // names, kinds and links are checked and files' sizes added up
    skipped, // folders are only opened up
};

// One Walk is passed by reference through the whole recursion, so `total` runs across all folders.
struct Walk {
    ItemChecks checks = ItemChecks::made;
    std::int64_t total = 0;
};

// Throws at the first item that fails, so the walk ends there. The name is checked before the
// kind, which means folders' names are covered too; only regular files add to the total.
void checkItem(const std::string &relative, const struct stat &status, Walk &walk)
{
    const auto slash = relative.rfind('/');
    const std::string_view name = slash == std::string::npos ? std::string_view(relative)
                                                             : std::string_view(relative).substr(slash + 1);
    if (const std::optional<UnsafeName> unsafe = PathSafety::checkName(name))
        throw Failure(messages::unsafeName(relative, toString(*unsafe)));
    if (S_ISDIR(status.st_mode))
        return;
    if (S_ISREG(status.st_mode)) {
        // A file with a single name has a link count of 1. Folders have returned by now, as their
        // count may be higher without any hard link.
        if (status.st_nlink >= 2)
            throw Failure(messages::hardLink(relative));
        // On overflow the builtin stores the wrapped sum, so it is replaced by the maximum, and
        // the total stays there however many files follow.
        if (__builtin_add_overflow(walk.total, static_cast<std::int64_t>(status.st_size), &walk.total))
            walk.total = std::numeric_limits<std::int64_t>::max();
        return;
    }
    if (S_ISLNK(status.st_mode))
        throw Failure(messages::symbolicLink(relative));
    throw Failure(messages::notFileOrFolder(relative));
}

// Walks the folder `name` inside `parent` (already opened up), whose path is `path` and whose path below the
// walk's top is `prefix`.
void walkFolder(int parent, const char *name, const std::string &path, const std::string &prefix, Walk &walk)
{
    const FileDescriptor folder = openFolder(parent, name);
    if (!folder.isOpen())
        throw LocalErrorMapping::fromErrno(errno, FileAccess::reading, path);
    const int folderFd = folder.get();
    // The names are collected before any child is visited, so no directory stream stays open
    // during the recursion, just one descriptor per level of depth.
    for (const std::string &child : namesIn(folder, path)) {
        // The top has an empty prefix, so its child "a" is "a", and "b.txt" inside that is
        // "a/b.txt".
        const std::string relative = prefix.empty() ? child : prefix + "/" + child;
        struct stat status {};
        if (::fstatat(folderFd, child.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            throw Failure(messages::notExamined(relative, errno));
        // The check comes before the folder is touched, so a refused name is neither opened up nor
        // entered.
        if (walk.checks == ItemChecks::made)
            checkItem(relative, status, walk);
        if (S_ISDIR(status.st_mode)) {
            // This has to precede the descent: without owner read and search permission the folder
            // could not be listed or its items examined.
            openUp(folderFd, child.c_str(), status);
            walkFolder(folderFd, child.c_str(), path + "/" + child, relative, walk);
        }
    }
}

void walkTop(const std::string &folder, Walk &walk)
{
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0)
        throw LocalErrorMapping::fromErrno(errno, FileAccess::reading, folder);
    openUp(AT_FDCWD, folder.c_str(), status);
    walkFolder(AT_FDCWD, folder.c_str(), folder, "", walk);
}

} // namespace

// Adds up the sizes of regular files with a list of pending folders instead of recursion. What
// cannot be opened or examined is passed over, so an item that vanishes meanwhile does not end the
// measurement; the total then leaves it out.
std::int64_t measureFiles(const std::string &folder)
{
    std::int64_t total = 0;
    std::vector<std::string> pending{folder};
    while (!pending.empty()) {
        // Moved out before the pop, because pushing subfolders below changes `pending` while
        // `path` is still in use.
        const std::string path = std::move(pending.back());
        pending.pop_back();
        FileDescriptor opened = openFolder(AT_FDCWD, path.c_str());
        DIR *stream = opened.isOpen() ? ::fdopendir(opened.get()) : nullptr;
        if (stream == nullptr)
            continue;
        opened.release();
        while (const dirent *entry = ::readdir(stream)) {
            const std::string_view name = entry->d_name;
            if (name == "." || name == "..")
                continue;
            struct stat status {};
            if (::fstatat(::dirfd(stream), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            if (S_ISREG(status.st_mode) &&
                __builtin_add_overflow(total, static_cast<std::int64_t>(status.st_size), &total))
                total = std::numeric_limits<std::int64_t>::max();
            else if (S_ISDIR(status.st_mode))
                pending.push_back(path + "/" + std::string(name));
        }
        ::closedir(stream);
    }
    return total;
}

std::optional<std::string> growthReason(const std::string &folder, std::int64_t limit)
{
    // A total equal to the limit passes: with a limit of 1000, 1001 bytes is the first size to
    // give a reason.
    if (measureFiles(folder) > limit)
        return messages::grewBeyond(limit);
    return std::nullopt;
}

// The walk reports a bad name, link or special file before the total is compared, so such an item
// takes precedence over the size.
void checkUnpacked(const std::string &folder, std::int64_t limit)
{
    Walk walk{ItemChecks::made, 0};
    walkTop(folder, walk);
    if (limit < walk.total)
        throw Failure(messages::unpackedTooMuch(walk.total));
}

// Walks with the checks off, so links and special files are passed by, but a folder that cannot be
// opened or an item that cannot be examined still throws.
void openUpFolders(const std::string &folder)
{
    Walk walk{ItemChecks::skipped, 0};
    walkTop(folder, walk);
}

} // namespace corvane::ExternalArchive
