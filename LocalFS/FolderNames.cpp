/*
 * Lists a directory through a duplicate descriptor, because closedir also closes the descriptor
 * its stream was made from and the caller's has to stay open.
 */
#include "LocalFS/FolderNames.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace corvane {
namespace {

struct DirectoryCloser {
    void operator()(DIR *directory) const { closedir(directory); }
};

} // namespace

std::optional<std::vector<std::string>> folderNames(int folder)
{
    const int copy = fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        return std::nullopt;
    std::unique_ptr<DIR, DirectoryCloser> directory(fdopendir(copy));
    if (!directory) {
        // A failed fdopendir has not taken the descriptor over, so it is closed by hand, and errno
        // is kept because close may overwrite it.
        const int error = errno;
        ::close(copy);
        errno = error;
        return std::nullopt;
    }
    // The copy shares its position with `folder`; start from the beginning whatever was read before.
    rewinddir(directory.get());
    std::vector<std::string> names;
    for (;;) {
        // readdir returns null both at the end and on an error, and only a changed errno tells
        // them apart.
        errno = 0;
        const dirent *item = readdir(directory.get());
        if (!item) {
            if (errno != 0)
                return std::nullopt;
            return names;
        }
        const std::string_view name = item->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
}

} // namespace corvane
