#pragma once

// Which volume a local path lies on, for automatic folder measuring: it never measures or enters a folder on
// another volume than the pane's folder, nor a network or user-space (FUSE) file system. Each function
// blocks on the file system (one lstat or statfs): call it off the GUI thread. Any thread.

#include <cstdint>
#include <optional>
#include <string>

namespace corvane::VolumeNumbers {

// The device number of the item at `path` itself (a link is not followed); none when it cannot be read.
std::optional<std::int64_t> fileSystemNumber(const std::string &path);

// fileSystemNumber(path) when the path lies on a local file system; none on network file systems (NFS,
// SMB/CIFS, 9P, Ceph, AFS), FUSE, and when the question cannot be answered.
std::optional<std::int64_t> localVolumeNumber(const std::string &path);

// Whether automatic measuring may measure or enter the folder at `path`: it must lie on `volume` (what
// localVolumeNumber gave for the pane's folder), and a folder directly inside "/System/Volumes" only when
// it lies under `root` (the pane's folder followed by "/").
bool staysOnVolume(const std::string &path, const std::string &root, std::int64_t volume);

} // namespace corvane::VolumeNumbers
