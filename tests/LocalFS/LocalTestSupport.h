#pragma once

// Helpers shared by the LocalFS tests: files in a test's temporary folder, a shell command's output, and
// running a step as another user (the tests run as root under CI, where no permission is ever denied).

#include "TransferCore/TransferError.h"
#include "tests/support/Files.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <iterator>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <memory>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace corvane::test {

// The permission, set-id and sticky bits of the item itself (a link is not followed).
inline mode_t modeOf(const std::filesystem::path &path)
{
    struct stat attributes {};
    EXPECT_EQ(::lstat(path.c_str(), &attributes), 0) << path;
    return attributes.st_mode & 07777;
}

// `text` with every `placeholder` replaced by `value`.
inline std::string substituted(std::string text, std::string_view placeholder, std::string_view value)
{
    for (auto at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + value.size()))
        text.replace(at, placeholder.size(), value);
    return text;
}

// What a shell command prints on its standard output.
inline std::string shellOutput(const std::string &command)
{
    std::unique_ptr<FILE, int (*)(FILE *)> pipe(popen(command.c_str(), "r"), pclose);
    std::string output;
    char buffer[4096];
    while (pipe && fgets(buffer, sizeof buffer, pipe.get()))
        output += buffer;
    return output;
}

// "category: message" of a TransferError, for comparing failures in one expectation.
inline std::string describe(const TransferError &error)
{
    return std::string(toString(error.category())) + ": " + error.message();
}

// The threads this process has now.
inline int threadCount()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("Threads:"))
            return std::stoi(line.substr(8));
    return 0;
}

// Runs `step` in a forked child once `prepare` succeeded there, and returns what `step` returned; a
// TransferError it throws comes back as describe() prefixed with "error ". When `prepare` fails, the result
// is "unprepared". Only from a process with one thread: the child allocates, and a lock another thread held
// at the fork (the allocator's, under AddressSanitizer) would never be released in it, so with more threads
// the result says so instead (a process with threads starts a program, tests/LocalFS/ListAsOtherUser.cpp).
inline std::string runInChild(const std::function<bool()> &prepare, const std::function<std::string()> &step)
{
    if (const int threads = threadCount(); threads != 1)
        return "not forked from a process with " + std::to_string(threads) + " threads";
    int channel[2];
    if (pipe(channel) != 0)
        return "pipe failed";
    const pid_t child = fork();
    if (child == 0) {
        ::close(channel[0]);
        std::string result = "unprepared";
        if (prepare()) {
            try {
                result = step();
            } catch (const TransferError &error) {
                result = "error " + describe(error);
            } catch (const std::exception &error) {
                result = std::string("exception ") + error.what();
            }
        }
        for (std::size_t done = 0; done < result.size();) {
            const ssize_t written = ::write(channel[1], result.data() + done, result.size() - done);
            if (written <= 0)
                break;
            done += static_cast<std::size_t>(written);
        }
        _exit(0);
    }
    ::close(channel[1]);
    std::string result;
    char buffer[4096];
    for (ssize_t count; (count = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        result.append(buffer, static_cast<std::size_t>(count));
    ::close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return result;
}

// Makes the calls of the system call `number` in this process fail with `error` from now on, through a
// seccomp filter: every call, or with `argument` given, only those whose argument of that index (its low 32
// bits) equals `value`. For a child process's `prepare` only.
inline bool failSystemCall(int number, int error, int argument = -1, unsigned value = 0)
{
    const auto errorReturn = SECCOMP_RET_ERRNO | (static_cast<unsigned>(error) & SECCOMP_RET_DATA);
    std::vector<sock_filter> program{
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(number), 0,
                 static_cast<unsigned char>(argument >= 0 ? 3 : 1)),
    };
    if (argument >= 0) {
        program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS,
                                   static_cast<unsigned>(offsetof(seccomp_data, args) + 8 * argument)));
        program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, value, 0, 1));
    }
    program.push_back(BPF_STMT(BPF_RET | BPF_K, errorReturn));
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

// Runs `step` in a child as user and group 65534 (nobody) without supplementary groups. Needs root.
inline std::string runAsOtherUser(const std::function<std::string()> &step)
{
    return runInChild(
        [] {
            return setgroups(0, nullptr) == 0 && setresgid(65534, 65534, 65534) == 0 &&
                   setresuid(65534, 65534, 65534) == 0;
        },
        step);
}

// Runs `step` in a child with a mount namespace of its own, where a fresh tmpfs (with the mount options
// `options`, e.g. "size=64k") is mounted on `mountPoint`, an empty folder. The rest of the machine never sees
// the mount. The result is "unprepared" where the kernel refuses a private mount namespace.
inline std::string runOnPrivateTmpfs(const std::string &mountPoint, const std::string &options,
                                     const std::function<std::string()> &step)
{
    return runInChild(
        [&] {
            return unshare(CLONE_NEWNS) == 0 &&
                   mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                   mount("corvane-test", mountPoint.c_str(), "tmpfs", 0, options.c_str()) == 0;
        },
        step);
}

#define CORVANE_SKIP_WHEN_UNPREPARED(result)                                                                 \
    do {                                                                                                     \
        if ((result) == "unprepared")                                                                        \
            GTEST_SKIP() << "this machine refused to prepare the child process (mount namespace or "         \
                            "system-call filter)";                                                           \
    } while (false)

#define CORVANE_REQUIRE_ROOT()                                                                               \
    do {                                                                                                     \
        if (geteuid() != 0)                                                                                  \
            GTEST_SKIP() << "needs root to act as another user";                                             \
    } while (false)

} // namespace corvane::test
