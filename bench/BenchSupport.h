#pragma once

// Small helpers shared by the benchmark programs.

#include "TransferCore/ByteReader.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace corvane::bench {

// The value of an environment variable, or nullptr when it is unset or empty.
inline const char *environmentValue(const char *name)
{
    const char *value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

// Reads `reader` to its end in chunks of `chunkSize` bytes into a new local file at `path` (0600, replacing
// what is there) and returns how many bytes it wrote. Throws std::system_error when the file cannot be
// written.
inline std::int64_t copyToLocalFile(ByteReader &reader, const std::string &path, std::size_t chunkSize)
{
    const int target = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (target < 0)
        throw std::system_error(errno, std::generic_category(), "cannot create " + path);
    std::int64_t written = 0;
    for (Bytes chunk = reader.read(chunkSize, {}); !chunk.empty(); chunk = reader.read(chunkSize, {})) {
        if (::write(target, chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size())) {
            const int error = errno;
            ::close(target);
            throw std::system_error(error, std::generic_category(), "cannot write " + path);
        }
        written += static_cast<std::int64_t>(chunk.size());
    }
    ::close(target);
    return written;
}

} // namespace corvane::bench
