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
// posix_spawn's child runs none of the sanitizer's code; a QProcess start in a ThreadSanitizer build is made
// a fork-like clone for the sanitizer's sake (tests/sanitizers/vfork-clone-as-fork.cpp), so either way the
// sanitizer keeps watching the test afterwards.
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
