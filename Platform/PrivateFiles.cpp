/*
 * Makes folders and an empty file that shut out group and others through direct POSIX calls; the
 * folder function returns its failure as text, while the file function throws.
 */
#include "Platform/PrivateFiles.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane::PrivateFiles {

namespace {

constexpr mode_t groupAndOtherBits = S_IRWXG | S_IRWXO;

std::string failure(const char *what, const std::filesystem::path &path, int error)
{
    return std::string(what) + " " + path.string() + ": " + std::strerror(error);
}

} // namespace

std::optional<std::string> makePrivateFolder(const std::filesystem::path &folder)
{
    std::filesystem::path partial;
    for (const auto &component : folder) {
        partial /= component;
        // EEXIST is the normal answer for a folder already there. A plain file gives it too, and
        // then the next mkdir or the S_ISDIR check below reports ENOTDIR.
        if (::mkdir(partial.c_str(), S_IRWXU) != 0 && errno != EEXIST)
            return failure("could not make the folder", partial, errno);
    }
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0)
        return failure("could not read the folder", folder, errno);
    if (!S_ISDIR(status.st_mode))
        return failure("could not use the folder", folder, ENOTDIR);
    // Only the owner's bits survive: 0755 becomes 0700, and 0550 becomes 0500 rather than gaining
    // a write bit.
    if ((status.st_mode & groupAndOtherBits) != 0 && ::chmod(folder.c_str(), status.st_mode & S_IRWXU) != 0)
        return failure("could not make private the folder", folder, errno);
    return std::nullopt;
}

Creation createPrivateFile(const std::filesystem::path &file)
{
    const int fd =
        ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        // With O_CREAT | O_EXCL a symbolic link counts as existing even when its target is
        // missing.
        if (errno == EEXIST)
            return Creation::existed;
        throw std::system_error(errno, std::generic_category(), "could not create " + file.string());
    }
    ::close(fd);
    return Creation::created;
}

} // namespace corvane::PrivateFiles
