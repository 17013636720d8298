/*
 * One statvfs call gives both sizes; its block counts are scaled to bytes, and a failed call gives
 * none instead of zeros.
 */
#include "Platform/FreeSpace.h"

#include <sys/statvfs.h>

namespace corvane::FreeSpace {

std::optional<Sizes> of(const std::string &path)
{
    struct statvfs sizes {};
    if (statvfs(path.c_str(), &sizes) != 0)
        return std::nullopt;
    const auto fragment = static_cast<std::int64_t>(sizes.f_frsize);
    return Sizes{static_cast<std::int64_t>(sizes.f_bavail) * fragment,
                 static_cast<std::int64_t>(sizes.f_blocks) * fragment};
}

} // namespace corvane::FreeSpace
