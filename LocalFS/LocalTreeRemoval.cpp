#include "LocalFS/LocalTreeRemoval.h"

#include "LocalFS/FolderNames.h"
#include "TransferCore/LocalFiles/FileDescriptor.h"
#include "TransferCore/LocalFiles/LocalErrorMapping.h"
#include "TransferCore/LocalFiles/RetryInterrupted.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane::LocalTreeRemoval {
namespace {

constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

[[noreturn]] void fail(int error, const std::string &reportedPath)
{
    throw LocalErrorMapping::fromErrno(error, FileAccess::writing, reportedPath);
}

// Removes `name` inside the open folder `parent`.
void removeAt(int parent, const std::string &name, const std::string &reportedPath)
{
    if (unlinkat(parent, name.c_str(), 0) == 0 || errno == ENOENT)
        return;
    if (errno != EISDIR)
        fail(errno, reportedPath);
    FileDescriptor folder(retryInterrupted([&] { return openat(parent, name.c_str(), folderFlags); }));
    if (!folder.isOpen()) {
        if (errno == ENOENT)
            return;
        fail(errno, reportedPath);
    }
    // The names are read first and removed after, so that removing never disturbs the directory stream.
    const auto names = folderNames(folder.get());
    if (!names)
        fail(errno, reportedPath);
    for (const std::string &child : *names)
        removeAt(folder.get(), child, reportedPath);
    if (unlinkat(parent, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)
        fail(errno, reportedPath);
}

} // namespace

void remove(const std::string &path, const std::string &reportedPath)
{
    // The root folder of the machine is never emptied: it fails as rmdir("/") would.
    if (path == "/")
        fail(EBUSY, reportedPath);
    // The item itself must exist: only what vanishes below it during the removal is no failure.
    struct stat attributes {};
    if (lstat(path.c_str(), &attributes) != 0)
        fail(errno, reportedPath);
    removeAt(AT_FDCWD, path, reportedPath);
}

} // namespace corvane::LocalTreeRemoval
