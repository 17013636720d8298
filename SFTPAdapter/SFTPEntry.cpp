/*
 * Turns the attribute records of libssh2 into entries, and dates and paths into the forms SFTP
 * work needs. The functions keep no state and send nothing, so listings, stats and a reader's
 * close can share them. A field of a record counts only when its bit in `flags` says the server
 * sent it.
 */
#include "SFTPAdapter/SFTPEntry.h"

#include "TransferCore/PathText.h"

#include <chrono>
#include <cstdint>
#include <limits>

namespace corvane {
namespace {

// Mode 0100644 is 0x81A4: this mask leaves 0x8000, a regular file, and the next one 0x1A4, which
// is 0644.
constexpr unsigned long fileTypeBits = 0xF000;
constexpr unsigned long permissionBits = 0xFFF;

RemoteEntry::Kind kindOf(unsigned long permissions)
{
    switch (permissions & fileTypeBits) {
    case LIBSSH2_SFTP_S_IFDIR:
        return RemoteEntry::Kind::directory;
    case LIBSSH2_SFTP_S_IFREG:
        return RemoteEntry::Kind::file;
    case LIBSSH2_SFTP_S_IFLNK:
        return RemoteEntry::Kind::symlink;
    default:
        return RemoteEntry::Kind::other;
    }
}

} // namespace

RemoteEntry makeSFTPEntry(std::string name, const LIBSSH2_SFTP_ATTRIBUTES &attributes)
{
    RemoteEntry entry;
    entry.name = std::move(name);
    const unsigned long permissions =
        (attributes.flags & LIBSSH2_SFTP_ATTR_PERMISSIONS) != 0 ? attributes.permissions : 0;
    entry.kind = kindOf(permissions);
    // A size of 2^63 or more would turn negative in the cast.
    if ((attributes.flags & LIBSSH2_SFTP_ATTR_SIZE) != 0 &&
        attributes.filesize <= static_cast<libssh2_uint64_t>(std::numeric_limits<std::int64_t>::max()))
        entry.size = static_cast<std::int64_t>(attributes.filesize);
    if ((attributes.flags & LIBSSH2_SFTP_ATTR_ACMODTIME) != 0)
        entry.modifiedAt = Date(std::chrono::seconds(static_cast<std::int64_t>(attributes.mtime)));
    entry.permissions = static_cast<std::uint16_t>(permissions & permissionBits);
    return entry;
}

unsigned long sftpSeconds(Date date)
{
    const auto seconds = std::chrono::floor<std::chrono::seconds>(date.time_since_epoch()).count();
    // Half a second before 1970 floors to -1; cast as it is, that would become a huge unsigned
    // time.
    return seconds < 0 ? 0 : static_cast<unsigned long>(seconds);
}

std::string lastPathComponent(std::string_view path)
{
    const std::string_view name = PathText::lastComponent(path);
    return name.empty() && !path.empty() ? std::string("/") : std::string(name); // only the root has no name
}

} // namespace corvane
