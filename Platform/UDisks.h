#pragma once

// What UDisks2 (the system's disk service, "org.freedesktop.UDisks2" on the system bus) knows of mounted
// file systems, and the two calls that eject one. The volumes list asks it for labels and for whether a
// volume can be ejected; the eject command asks it to unmount and then to eject or power off the drive.
//
// Every call blocks on the bus, so they run on a background thread; a QDBusConnection may be used from any
// thread. When no udisksd answers, the reads give nothing and the volumes list falls back to the mount
// table alone (Platform/Mounts.h).

#include "Platform/Mounts.h"

#include <QDBusConnection>
#include <QString>

#include <map>
#include <optional>
#include <string>

namespace corvane::UDisks {

inline constexpr const char *service = "org.freedesktop.UDisks2";

// Label and ejectability of every file system UDisks2 reports mounted, keyed by mount point; a file system
// mounted twice appears under both. Ejectable means the drive reports itself ejectable or removable. Empty
// when the service does not answer within a few seconds. Blocking; any thread.
std::map<std::string, VolumeDescription> describeMounts(const QDBusConnection &bus);

// Unmounts the file system mounted at `mountPoint` through UDisks2, then ejects its drive when the drive is
// ejectable, else powers it off when it can be. None on success; otherwise the service's own description of
// the failure, unchanged (or, when UDisks2 does not know the mount point, a sentence that says so).
// Blocking; any thread.
std::optional<QString> eject(const QDBusConnection &bus, const std::string &mountPoint);

} // namespace corvane::UDisks
