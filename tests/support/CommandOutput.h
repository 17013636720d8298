#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace corvane::test {

// What a finished command printed and how it ended.
struct CommandOutput {
    int exitCode = -1; // -1 when the command did not exit normally
    std::string standardOutput;
};

// Runs `argv` (argv[0] looked up on PATH, no shell) with this process's environment, feeds `input` to its
// standard input and waits for it. Standard error is left to the test's own. Throws when it cannot start.
CommandOutput runCommand(const std::vector<std::string> &argv, const std::string &input = {});
// As runCommand, with `folder` as the program's working folder.
CommandOutput runCommandIn(const std::filesystem::path &folder, const std::vector<std::string> &argv,
                           const std::string &input = {});
// runCommandIn's exit code alone, with no input: -1 when the program did not start or did not exit normally.
int exitCodeIn(const std::filesystem::path &folder, const std::vector<std::string> &argv);

// A program that runs beside the test, started like runCommand's (standard input empty), whose standard
// output the test reads line by line. The program is killed and waited for when this goes.
//
// Tests start helper programs this way rather than through QProcess where ThreadSanitizer must keep
// watching afterwards: Qt 6.4 starts a program with a vfork-like clone(CLONE_VM | CLONE_VFORK), and the
// sanitizer's clone interceptor then does the forked child's bookkeeping in the memory the child shares with
// the parent, after which it no longer sees the parent's locks and reports races that are not there
// (tests/sanitizers/tsan.supp says more). posix_spawn's child runs none of the sanitizer's code.
class RunningProgram {
public:
    // Throws when it cannot start.
    explicit RunningProgram(const std::vector<std::string> &argv);
    ~RunningProgram();
    RunningProgram(const RunningProgram &) = delete;
    RunningProgram &operator=(const RunningProgram &) = delete;

    // The next line the program printed, without its newline; nothing when its output ended or no line came
    // within `timeout`.
    std::optional<std::string> readLine(std::chrono::milliseconds timeout);
    // Kills the program (SIGKILL) and waits for it.
    void kill();

private:
    pid_t pid_ = -1;
    int output_ = -1;
    std::string unread_;
};

} // namespace corvane::test
