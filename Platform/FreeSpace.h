#pragma once

// The sizes of the file system that holds a path, from statvfs: free is f_bavail × f_frsize (what an ordinary
// user may still write), total f_blocks × f_frsize. statvfs on a hung network mount can block for a long
// time: a blocking call for a background thread.

#include <cstdint>
#include <optional>
#include <string>

namespace corvane::FreeSpace {

struct Sizes {
    std::int64_t freeBytes = 0;
    std::int64_t totalBytes = 0;
};

// The sizes of the file system that holds `path`, or none when statvfs cannot tell. Blocking; any thread.
std::optional<Sizes> of(const std::string &path);

} // namespace corvane::FreeSpace
