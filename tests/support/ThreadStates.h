#pragma once

// What the kernel tells of a thread of this process, for a test that must know another thread has reached a
// blocking wait (a producer held by a full pipe, a read waiting for bytes) or has ended, where the code under
// test gives no sign of it. Read from /proc/self/task; look with eventually() until it holds.

#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace corvane::test {

// The kernel's id of the calling thread.
inline pid_t currentThreadId()
{
    return ::gettid();
}

namespace detail {

// The kernel's wait channel of thread `id` of this process when it sleeps interruptibly ("" when the kernel
// hides it), or none when it does not sleep.
inline std::optional<std::string> sleepChannel(pid_t id)
{
    const std::filesystem::path task = "/proc/self/task/" + std::to_string(id);
    std::ifstream stat(task / "stat");
    std::string line;
    std::getline(stat, line);
    // The state follows the command name, which is in parentheses and may hold spaces.
    const std::size_t nameEnd = line.rfind(')');
    if (nameEnd == std::string::npos || nameEnd + 2 >= line.size() || line[nameEnd + 2] != 'S')
        return std::nullopt;
    std::ifstream wchanFile(task / "wchan");
    std::string wchan;
    std::getline(wchanFile, wchan);
    return wchan == "0" ? std::string() : wchan;
}

} // namespace detail

// Whether thread `id` of this process sleeps on a futex: blocked on a lock, a condition variable or a future,
// waiting for another thread. Where the kernel hides the wait channel, any interruptible sleep counts.
inline bool sleepsOnFutex(pid_t id)
{
    const std::optional<std::string> channel = detail::sleepChannel(id);
    return channel && (channel->empty() || channel->starts_with("futex"));
}

// Whether thread `id` of this process sleeps for a set time (nanosleep, as SQLite's busy handler does between
// its looks at a lock). Where the kernel hides the wait channel, any interruptible sleep counts.
inline bool sleepsOnATimer(pid_t id)
{
    const std::optional<std::string> channel = detail::sleepChannel(id);
    return channel && (channel->empty() || channel->find("nanosleep") != std::string::npos);
}

// Whether thread `id` of this process has ended.
inline bool threadEnded(pid_t id)
{
    return !std::filesystem::exists("/proc/self/task/" + std::to_string(id));
}

} // namespace corvane::test
