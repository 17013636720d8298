#pragma once

// The volumes mounted on this machine, as the pane header and the drives list show them.
//
// Why it looks like this: the kernel's mount table (/proc/self/mountinfo) lists every mount of this process's
// mount namespace, in mount order, including the many that are no volumes at all (proc, sysfs, cgroups,
// runtime tmpfs, overlay layers of containers). The table is read as it stands and those are left out:
// "/" is always a volume; pseudo and runtime file systems count only when mounted at or below /media, /mnt
// or /run/media, where a user's own mounts go. Names and "ejectable" come from UDisks2 when it answers
// (Platform/UDisks.h), else from the mount point: its last component, and ejectable below /media and
// /run/media, where desktops mount removable media.
//
// Sizes come from statvfs: free is f_bavail × f_frsize (what an ordinary user may still write), total
// f_blocks × f_frsize. statvfs on a hung network mount can block for a long time, so reading volumes is a
// blocking call for a background thread. The table's changes are reported by MountTableWatcher, which
// wakes on every mount, unmount and remount and reads nothing itself.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QSocketNotifier;

namespace corvane {

// One mounted volume. Equal when all seven fields are.
struct MountedVolume {
    std::string id;   // the mount path (same text as `path`)
    std::string name; // the label the system gives it, else the last path component
    std::string path; // the mount point
    std::optional<std::int64_t> freeBytes;
    std::optional<std::int64_t> totalBytes;
    bool isEjectable = false;
    bool isReadOnly = false;

    friend bool operator==(const MountedVolume &, const MountedVolume &) = default;
};

// What UDisks2 says of the file system mounted at one mount point.
struct VolumeDescription {
    std::string label; // empty when it has none
    bool isEjectable = false;
};

namespace Mounts {

// One line of /proc/self/mountinfo, with its octal escapes ("\040" for a space) decoded.
struct MountLine {
    std::string mountPoint;
    std::string fileSystemType;
    std::string source;
    bool isReadOnly = false; // the mount's own "ro" option
};

inline constexpr const char *mountTablePath = "/proc/self/mountinfo";

// The lines of a mountinfo text, in its order; malformed lines are left out. Pure; any thread.
std::vector<MountLine> parseMountInfo(std::string_view text);
// Decodes the kernel's octal escapes (backslash and three octal digits); anything else stays. Pure.
std::string decodeMountText(std::string_view text);
// Whether a mount is a volume a user would recognise (see the top of this file). Pure.
bool isVolume(const MountLine &line);
// The last component of a mount point; "/" for "/". Pure.
std::string lastComponent(const std::string &mountPoint);
// Whether a mount point lies at or below /media or /run/media. Pure.
bool isRemovableMediaPlace(const std::string &mountPoint);

// The volumes of the mount table at `tablePath`, in its order, named and flagged by `descriptions` (keyed by
// mount point) where they hold the mount point, else by the mount point itself. An unreadable table gives
// no volumes. Blocking (statvfs); any thread.
std::vector<MountedVolume> readVolumes(const std::map<std::string, VolumeDescription> &descriptions,
                                       const char *tablePath = mountTablePath);

} // namespace Mounts

// Reports every change of this process's mount table: a mount, an unmount, a remount (new options, a new
// label read back by the next reload). The kernel marks the open table with an exceptional condition on
// each change; a QSocketNotifier of type Exception wakes on it on the creating thread, which needs an event
// loop. Use on one thread.
class MountTableWatcher {
public:
    // Watches the table at `tablePath`; `onChange` runs on the creating thread after each change.
    MountTableWatcher(std::function<void()> onChange, const char *tablePath = Mounts::mountTablePath);
    ~MountTableWatcher();
    MountTableWatcher(const MountTableWatcher &) = delete;
    MountTableWatcher &operator=(const MountTableWatcher &) = delete;

    // Whether the table could be opened; a watcher that could not reports nothing.
    bool isWatching() const { return descriptor_ >= 0; }

private:
    int descriptor_ = -1;
    std::function<void()> onChange_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace corvane
