/*
 * Reads the kernel's mount table into volumes and wakes a callback when that table changes.
 * readVolumes takes the file's text through parseMountInfo, filters the lines with isVolume, then
 * adds names, flags and sizes to what is left. The watcher is separate: it passes on no data, so
 * its callback has to start a new reading itself.
 */
#include "Platform/Mounts.h"

#include "Platform/FreeSpace.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <fstream>
#include <iterator>
#include <sstream>

namespace corvane {

namespace {

// File systems that hold no user's files, or only the system's run-time state.
constexpr std::array<std::string_view, 24> pseudoFileSystems{
    "autofs",   "binfmt_misc", "bpf",        "cgroup",     "cgroup2",   "configfs", "debugfs", "devpts",
    "devtmpfs", "efivarfs",    "fusectl",    "hugetlbfs",  "mqueue",    "nsfs",     "overlay", "proc",
    "pstore",   "ramfs",       "rpc_pipefs", "securityfs", "selinuxfs", "sysfs",    "tmpfs",   "tracefs",
};

// Whether `path` is `place` or lies below it.
bool isAtOrBelow(const std::string &path, std::string_view place)
{
    // The character after the prefix must be a slash: "/media/usb" lies below "/media",
    // "/mediafoo" does not.
    return path == place || (path.size() > place.size() && path.compare(0, place.size(), place) == 0 &&
                             path[place.size()] == '/');
}

// Compares whole options between commas, so "ro" is found in "rw,ro" but not in
// "errors=remount-ro".
bool hasOption(std::string_view options, std::string_view wanted)
{
    std::size_t start = 0;
    while (start <= options.size()) {
        std::size_t end = options.find(',', start);
        if (end == std::string_view::npos)
            end = options.size();
        if (options.substr(start, end - start) == wanted)
            return true;
        start = end + 1;
    }
    return false;
}

std::vector<std::string_view> splitFields(std::string_view line)
{
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (start < line.size()) {
        // Without the min, a last field would give npos, and npos + 1 wraps to 0: the loop would
        // start over for ever.
        const std::size_t end = std::min(line.find(' ', start), line.size());
        if (end > start)
            fields.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    return fields;
}

// Read through the stream to its end, since files under /proc report a size of 0.
std::string readWholeFile(const char *path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

namespace Mounts {

std::string decodeMountText(std::string_view text)
{
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto isOctal = [&](std::size_t at) {
            return at < text.size() && text[at] >= '0' && text[at] <= '7';
        };
        if (text[i] == '\\' && isOctal(i + 1) && isOctal(i + 2) && isOctal(i + 3)) {
            // "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a space.
            const int value = (text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0');
            // Three octal digits reach 511 ("\777"); what does not fit a byte stays as text.
            if (value <= 0xFF) {
                decoded.push_back(static_cast<char>(value));
                // Skips the three digits; the loop's own step passes the backslash.
                i += 3;
                continue;
            }
        }
        decoded.push_back(text[i]);
    }
    return decoded;
}

std::vector<MountLine> parseMountInfo(std::string_view text)
{
    // "36 35 98:0 /root /mount/point rw,noatime master:1 - ext3 /dev/root rw,errors=continue": six fixed
    // fields, optional fields up to a lone "-", then the type, the source and the superblock's options.
    std::vector<MountLine> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const auto fields = splitFields(text.substr(start, end - start));
        start = end + 1;
        // Six fixed fields, the "-", the type, the source and the superblock's options make ten at
        // least.
        if (fields.size() < 10)
            continue;
        // The number of optional fields varies, so the "-" is searched from the first place it can
        // have. In the example above, "master:1" is field 6, "-" field 7, "ext3" field 8 and
        // "/dev/root" field 9.
        std::size_t separator = 6;
        while (separator < fields.size() && fields[separator] != "-")
            ++separator;
        if (separator + 2 >= fields.size())
            continue;
        MountLine line;
        line.mountPoint = decodeMountText(fields[4]);
        line.fileSystemType = decodeMountText(fields[separator + 1]);
        line.source = decodeMountText(fields[separator + 2]);
        // A mount can say "rw" while its file system is read-only as a whole, so either "ro" is
        // enough.
        const bool superReadOnly = separator + 3 < fields.size() && hasOption(fields[separator + 3], "ro");
        line.isReadOnly = hasOption(fields[5], "ro") || superReadOnly;
        lines.push_back(std::move(line));
    }
    return lines;
}

bool isRemovableMediaPlace(const std::string &mountPoint)
{
    return isAtOrBelow(mountPoint, "/media") || isAtOrBelow(mountPoint, "/run/media");
}

bool isVolume(const MountLine &line)
{
    // Comes before the type check, so that a root on overlay or tmpfs still counts.
    if (line.mountPoint == "/")
        return true;
    for (std::string_view pseudo : pseudoFileSystems) {
        // A tmpfs at "/mnt/ram" is a volume, one at "/run" is not.
        if (line.fileSystemType == pseudo)
            return isRemovableMediaPlace(line.mountPoint) || isAtOrBelow(line.mountPoint, "/mnt");
    }
    return true;
}

std::string lastComponent(const std::string &mountPoint)
{
    std::string path = mountPoint;
    // Stops at one character, so "/" survives while "/media/usb/" becomes "/media/usb" and gives
    // "usb".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || path == "/")
        return path;
    return path.substr(slash + 1);
}

std::vector<MountedVolume> readVolumes(const std::map<std::string, VolumeDescription> &descriptions,
                                       const char *tablePath)
{
    std::vector<MountedVolume> volumes;
    // Each MountLine owns its strings, so the file's text can go once it is parsed.
    for (const MountLine &line : parseMountInfo(readWholeFile(tablePath))) {
        if (!isVolume(line))
            continue;
        MountedVolume volume;
        volume.id = line.mountPoint;
        volume.path = line.mountPoint;
        volume.isReadOnly = line.isReadOnly;
        // The key must equal the decoded mount point exactly: a space in it, not "\040".
        const auto described = descriptions.find(line.mountPoint);
        if (described != descriptions.end()) {
            volume.name =
                described->second.label.empty() ? lastComponent(line.mountPoint) : described->second.label;
            volume.isEjectable = described->second.isEjectable;
        } else {
            volume.name = lastComponent(line.mountPoint);
            volume.isEjectable = isRemovableMediaPlace(line.mountPoint);
        }
        // When statvfs fails, the volume is still listed, with both sizes left empty.
        if (const std::optional<FreeSpace::Sizes> sizes = FreeSpace::of(line.mountPoint)) {
            volume.freeBytes = sizes->freeBytes;
            volume.totalBytes = sizes->totalBytes;
        }
        volumes.push_back(std::move(volume));
    }
    return volumes;
}

} // namespace Mounts

MountTableWatcher::MountTableWatcher(std::function<void()> onChange, const char *tablePath)
    : descriptor_(open(tablePath, O_RDONLY | O_CLOEXEC)), onChange_(std::move(onChange))
{
    if (descriptor_ < 0)
        return;
    // A notifier of type Read would not do: a regular poll for reading does not single out a
    // changed table.
    notifier_ = std::make_unique<QSocketNotifier>(descriptor_, QSocketNotifier::Exception);
    // The kernel clears the mark when it reports it to the poll, so nothing needs reading here.
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
        if (onChange_)
            onChange_();
    });
}

MountTableWatcher::~MountTableWatcher()
{
    // The notifier goes before the descriptor is closed, so that it never watches a number that is
    // closed or already reused.
    notifier_.reset();
    if (descriptor_ >= 0)
        close(descriptor_);
}

} // namespace corvane
