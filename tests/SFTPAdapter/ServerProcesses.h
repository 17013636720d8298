#pragma once

// Which processes of this machine hold a file open, read from /proc (the tests run as root): the test sshd
// runs one SFTP server process per connection, so the holders of the files a transfer has open on the server
// tell its connections apart.

#include <filesystem>
#include <set>
#include <string>
#include <system_error>

#include <sys/types.h>

namespace corvane::test {

// The processes that hold `path` open.
inline std::set<pid_t> processesHolding(const std::filesystem::path &path)
{
    std::set<pid_t> holders;
    std::error_code error;
    for (const auto &process : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = process.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        for (const auto &descriptor : std::filesystem::directory_iterator(process.path() / "fd", error))
            if (std::filesystem::read_symlink(descriptor.path(), error) == path)
                holders.insert(static_cast<pid_t>(std::stol(name)));
    }
    return holders;
}

// Whether the process `pid` still runs.
inline bool processRuns(pid_t pid)
{
    return std::filesystem::exists("/proc/" + std::to_string(pid) + "/fd");
}

} // namespace corvane::test
