#include "Platform/Quarantine.h"

#include <fmt/format.h>

#include <sys/xattr.h>

namespace corvane::Quarantine {

std::string value(std::chrono::system_clock::time_point now)
{
    const auto seconds = std::chrono::floor<std::chrono::seconds>(now.time_since_epoch()).count();
    return fmt::format("0081;{:x};Corvane;", seconds);
}

void markQuarantined(const std::string &path)
{
    const std::string mark = value(std::chrono::system_clock::now());
    // Best-effort: nothing reads the mark on Linux, and the file opens all the same without it.
    (void)::lsetxattr(path.c_str(), attributeName, mark.data(), mark.size(), 0);
}

} // namespace corvane::Quarantine
