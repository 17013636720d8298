#pragma once

// Which processes of this machine hold a file open, read from /proc (the tests run as root): the test sshd
// runs one SFTP server process per SFTP channel, forked from the process of the channel's connection, so the
// parents of the holders of the files a transfer has open on the server tell its connections apart (two
// files on two channels of one connection have two holders but one parent).

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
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

// The parent of the process `pid`: for a holder above, the process of its connection. 0 once it is gone.
inline pid_t parentOf(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // "pid (name) state ppid ...": the name may hold spaces and parentheses, so the fields after it are read
    // from its last closing parenthesis.
    const auto nameEnd = line.rfind(')');
    if (nameEnd == std::string::npos)
        return 0;
    std::istringstream fields(line.substr(nameEnd + 1));
    std::string state;
    pid_t parent = 0;
    fields >> state >> parent;
    return parent;
}

// Whether the process `pid` still runs.
inline bool processRuns(pid_t pid)
{
    return std::filesystem::exists("/proc/" + std::to_string(pid) + "/fd");
}

} // namespace corvane::test
