/*
 * Copies a tree by recursion: each item is examined without following links and handed to the
 * routine for its kind, and the folder routine comes back to the start for each name it finds.
 * Contents go first and attributes last, since adding contents would change the times and a
 * restored mode could bar new entries in a folder. A stop is noticed at each item and before each
 * chunk of a file. Errors in reading or creating items end the whole copy by exception, while
 * attributes that cannot be set are passed over.
 */
#include "LocalFS/LocalTreeCopy.h"

#include "LocalFS/FolderNames.h"
#include "TransferCore/LocalFiles/FileDescriptor.h"
#include "TransferCore/LocalFiles/LocalErrorMapping.h"
#include "TransferCore/LocalFiles/RetryInterrupted.h"
#include "TransferCore/PathText.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace corvane::LocalTreeCopy {
namespace {

constexpr std::size_t bufferSize = 1 << 20;

class TreeCopy {
public:
    TreeCopy(const std::string &reportedPath, std::stop_token stop) : reportedPath_(reportedPath), stop_(stop)
    {}

    void copy(const std::string &from, const std::string &to)
    {
        throwIfStopRequested(stop_);
        struct stat attributes {};
        if (lstat(from.c_str(), &attributes) != 0)
            fail();
        if (S_ISLNK(attributes.st_mode))
            copyLink(from, to, attributes);
        else if (S_ISDIR(attributes.st_mode))
            copyFolder(from, to, attributes);
        else if (S_ISREG(attributes.st_mode))
            copyFile(from, to, attributes);
        else if (mknod(to.c_str(), attributes.st_mode, attributes.st_rdev) != 0)
            fail();
    }

private:
    // The default argument is evaluated anew at each call, so a plain fail() reports the errno
    // left by the system call just before it; nothing that may change errno belongs in between.
    [[noreturn]] void fail(int error = errno) const
    {
        throw LocalErrorMapping::fromErrno(error, FileAccess::writing, reportedPath_);
    }

    // Mode, owner (where permitted), extended attributes and times of `attributes` onto an open item.
    static void keepAttributes(int from, int to, const struct stat &attributes)
    {
        if (fchown(to, attributes.st_uid, attributes.st_gid) != 0) {
            // Only a privileged process may give an item away; keeping it as our own is what mv does too.
        }
        // Comes after fchown, because a change of owner can clear the set-user-ID and set-group-ID
        // bits that 07777 lets through.
        fchmod(to, attributes.st_mode & 07777);
        const ssize_t listSize = flistxattr(from, nullptr, 0);
        if (listSize > 0) {
            std::vector<char> names(static_cast<std::size_t>(listSize));
            const ssize_t listed = flistxattr(from, names.data(), names.size());
            // The list holds the names back to back, each ended by a zero byte: "user.a" and
            // "user.bc" take 15 bytes, and offset goes 0, 7, 15. If listing fails, listed is -1
            // and the loop does not run.
            for (ssize_t offset = 0; offset < listed;) {
                const char *name = names.data() + offset;
                const ssize_t size = fgetxattr(from, name, nullptr, 0);
                std::vector<char> value(size > 0 ? static_cast<std::size_t>(size) : 0);
                const ssize_t read = size >= 0 ? fgetxattr(from, name, value.data(), value.size()) : -1;
                if (read >= 0)
                    fsetxattr(to, name, value.data(), static_cast<std::size_t>(read), 0);
                offset += static_cast<ssize_t>(std::char_traits<char>::length(name)) + 1;
            }
        }
        const timespec times[2] = {attributes.st_atim, attributes.st_mtim};
        futimens(to, times);
    }

    void copyLink(const std::string &from, const std::string &to, const struct stat &attributes) const
    {
        std::vector<char> text(static_cast<std::size_t>(attributes.st_size) + 1);
        const ssize_t length = readlink(from.c_str(), text.data(), text.size());
        if (length < 0)
            fail();
        text.resize(static_cast<std::size_t>(length));
        // readlink writes no terminating zero, and symlink needs one.
        text.push_back('\0');
        if (symlink(text.data(), to.c_str()) != 0)
            fail();
        if (lchown(to.c_str(), attributes.st_uid, attributes.st_gid) != 0) {
            // As for files: kept as our own where we may not give it away.
        }
        const timespec times[2] = {attributes.st_atim, attributes.st_mtim};
        // Without AT_SYMLINK_NOFOLLOW the times would go to the item the link points to.
        utimensat(AT_FDCWD, to.c_str(), times, AT_SYMLINK_NOFOLLOW);
    }

    void copyFile(const std::string &from, const std::string &to, const struct stat &attributes) const
    {
        FileDescriptor input(
            retryInterrupted([&] { return open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC); }));
        if (!input.isOpen())
            fail();
        // O_EXCL makes a taken name fail with EEXIST, and 0600 keeps the contents from other users
        // until keepAttributes sets the final mode.
        FileDescriptor output(retryInterrupted(
            [&] { return open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600); }));
        if (!output.isOpen())
            fail();
        std::vector<char> buffer(bufferSize);
        for (;;) {
            throwIfStopRequested(stop_);
            const ssize_t count =
                retryInterrupted([&] { return read(input.get(), buffer.data(), buffer.size()); });
            if (count < 0)
                fail();
            if (count == 0)
                break;
            // A write may take less than it was offered: of 1000 bytes read, 600 may go first, and
            // the next pass offers the other 400.
            for (ssize_t done = 0; done < count;) {
                const ssize_t written = retryInterrupted([&] {
                    return write(output.get(), buffer.data() + done, static_cast<std::size_t>(count - done));
                });
                // A write of 0 bytes sets no errno, so it is given one here; carrying on instead
                // could loop forever.
                if (written <= 0)
                    fail(written == 0 ? ENOSPC : errno);
                done += written;
            }
        }
        keepAttributes(input.get(), output.get(), attributes);
    }

    void copyFolder(const std::string &from, const std::string &to, const struct stat &attributes)
    {
        FileDescriptor input(retryInterrupted(
            [&] { return open(from.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); }));
        if (!input.isOpen())
            fail();
        // Owner-only but writable, so entries can be made inside even when the original folder is
        // read-only.
        if (mkdir(to.c_str(), 0700) != 0)
            fail();
        const auto names = folderNames(input.get());
        if (!names)
            fail();
        for (const std::string &name : *names)
            copy(PathText::join(from, name), PathText::join(to, name));
        // Reached only once the children are in place, as each new entry changes the folder's
        // modification time.
        FileDescriptor output(retryInterrupted(
            [&] { return open(to.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); }));
        if (!output.isOpen())
            fail();
        keepAttributes(input.get(), output.get(), attributes);
    }

    // Held by reference: the caller's string must outlive this object.
    const std::string &reportedPath_;
    std::stop_token stop_;
};

} // namespace

void copy(const std::string &source, const std::string &target, const std::string &reportedPath,
          std::stop_token stop)
{
    TreeCopy(reportedPath, stop).copy(source, target);
}

} // namespace corvane::LocalTreeCopy
