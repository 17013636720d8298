/*
 * Translates attributes the caller has already read into a RemoteEntry, without touching the file
 * system, so the caller decides whether links are followed.
 */
#include "LocalFS/LocalEntry.h"

#include "LocalFS/FileTimes.h"

namespace corvane {

RemoteEntry localEntry(std::string name, const struct stat &attributes)
{
    RemoteEntry entry;
    entry.name = std::move(name);
    if (S_ISLNK(attributes.st_mode))
        entry.kind = RemoteEntry::Kind::symlink;
    else if (S_ISDIR(attributes.st_mode))
        entry.kind = RemoteEntry::Kind::directory;
    else if (S_ISREG(attributes.st_mode))
        entry.kind = RemoteEntry::Kind::file;
    else
        entry.kind = RemoteEntry::Kind::other;
    if (entry.kind != RemoteEntry::Kind::directory)
        entry.size = static_cast<std::int64_t>(attributes.st_size);
    entry.modifiedAt = FileTimes::toDate(attributes.st_mtim);
    // The mask drops the file type bits: a mode of 0100644 becomes 0644.
    entry.permissions = static_cast<std::uint16_t>(attributes.st_mode & 07777);
    return entry;
}

} // namespace corvane
