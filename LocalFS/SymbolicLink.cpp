/*
 * Finds a free name by trial: linkName spells a candidate, somethingIsAt tests it and symlink
 * claims it, with unexpected errno values leaving as a TransferError.
 */
#include "LocalFS/SymbolicLink.h"

#include "TransferCore/PathText.h"
#include "TransferCore/TransferError.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace corvane::SymbolicLink {

namespace {

TransferError failure(int error)
{
    return {TransferErrorCategory::localFilesystem, std::nullopt, std::strerror(error)};
}

// Whether anything is at `path`; throws when the folder cannot be looked into.
bool somethingIsAt(const std::string &path)
{
    struct stat status {};
    if (::lstat(path.c_str(), &status) == 0)
        return true;
    // Only ENOENT proves the name free. Counting another error, such as EACCES, as taken could
    // keep the loop in make running forever.
    if (errno == ENOENT)
        return false;
    throw failure(errno);
}

} // namespace

std::string linkName(const std::string &name, int counter)
{
    // For "a.txt", counter 1 gives "Link to a.txt" and 2 gives "Link to a.txt (2)", the number
    // after the extension.
    return counter <= 1 ? "Link to " + name : "Link to " + name + " (" + std::to_string(counter) + ")";
}

std::string make(const std::string &target, const std::string &folder, const std::string &name)
{
    for (int counter = 1;; ++counter) {
        const std::string path = PathText::join(folder, linkName(name, counter));
        if (somethingIsAt(path))
            continue;
        if (::symlink(target.c_str(), path.c_str()) == 0)
            return path;
        if (errno != EEXIST)
            throw failure(errno);
    }
}

} // namespace corvane::SymbolicLink
