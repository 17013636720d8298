/*
 * Formats a stall as one line and appends it with plain POSIX calls, opening and closing the file
 * for each line, so no descriptor is held between stalls.
 */
#include "TransferCore/Diagnostics/StallLog.h"

#include "TransferCore/IsoDateText.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace corvane {

std::optional<std::string> stallLogPathFromEnvironment()
{
    const char *value = std::getenv("CORVANE_STALL_LOG");
    if (value == nullptr)
        return std::nullopt;
    // Copied at once, because a later change of the environment may invalidate the pointer getenv
    // returned.
    return std::string(value);
}

std::string stallLine(const MainThreadWatchdog::Stall &stall)
{
    return "stall " + std::to_string(stall.milliseconds) + " ms at " + isoDateTimeText(stall.at) + "\n";
}

void appendStallLine(const MainThreadWatchdog::Stall &stall, const std::optional<std::string> &path)
{
    if (!path)
        return;
    const std::string line = stallLine(stall);
    const int fd = ::open(path->c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    // One write of the whole line: with O_APPEND it lands at the end even when another process appends too.
    std::size_t written = 0;
    // A write may take only part of the line, so the loop goes on from `written`; an interrupted
    // call is repeated, and another error ends it with the rest dropped.
    while (written < line.size()) {
        const ssize_t result = ::write(fd, line.data() + written, line.size() - written);
        if (result < 0 && errno == EINTR)
            continue;
        if (result <= 0)
            break;
        written += static_cast<std::size_t>(result);
    }
    ::close(fd);
}

} // namespace corvane
