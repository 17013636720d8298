#pragma once

// Folders and files that only their owner may read: the application's data and settings folders and the
// database file. Each call blocks on the disk briefly (a few system calls); callers run them at start-up,
// before the windows, or off the GUI thread.

#include <filesystem>
#include <optional>
#include <string>

namespace corvane::PrivateFiles {

// Makes `folder` and every missing folder above it with mode 0700, and takes the group and other bits away
// from `folder` itself when it already exists with any (folders above it that exist keep their modes).
// Gives why it failed, or nothing. A path that is there but is no folder is a failure.
std::optional<std::string> makePrivateFolder(const std::filesystem::path &folder);

enum class Creation {
    created, // a new empty file, mode 0600
    existed, // something was already there; it was not opened or changed
};

// Creates `file` empty with mode 0600 unless something is already at that path (O_CREAT | O_EXCL, never
// following a symbolic link). Throws std::system_error when it can neither create it nor find one there.
Creation createPrivateFile(const std::filesystem::path &file);

} // namespace corvane::PrivateFiles
