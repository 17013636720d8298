#include "LocalFS/VolumeNumbers.h"

#include "TransferCore/PathText.h"

#include <array>

#include <sys/stat.h>
#include <sys/vfs.h>

namespace corvane::VolumeNumbers {
namespace {

// statfs f_type values of file systems whose data lives elsewhere than on this computer's disks. Some are
// missing from older kernel headers, so they are spelled out.
constexpr std::array<unsigned long, 9> remoteTypes{
    0x6969UL,     // NFS
    0x517BUL,     // SMB
    0xFE534D42UL, // SMB2
    0xFF534D42UL, // CIFS
    0x65735546UL, // FUSE
    0x01021997UL, // 9P (v9fs)
    0x00C36400UL, // Ceph
    0x5346414FUL, // AFS (OpenAFS)
    0x6B414653UL, // AFS (kAFS)
};

} // namespace

std::optional<std::int64_t> fileSystemNumber(const std::string &path)
{
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0)
        return std::nullopt;
    return static_cast<std::int64_t>(status.st_dev);
}

std::optional<std::int64_t> localVolumeNumber(const std::string &path)
{
    struct statfs volume {};
    if (::statfs(path.c_str(), &volume) != 0)
        return std::nullopt;
    for (unsigned long type : remoteTypes) {
        if (static_cast<unsigned long>(volume.f_type) == type)
            return std::nullopt;
    }
    return fileSystemNumber(path);
}

bool staysOnVolume(const std::string &path, const std::string &root, std::int64_t volume)
{
    if (PathText::folderOf(path) == "/System/Volumes" && !(path + "/").starts_with(root))
        return false;
    const auto number = fileSystemNumber(path);
    return number && *number == volume;
}

} // namespace corvane::VolumeNumbers
