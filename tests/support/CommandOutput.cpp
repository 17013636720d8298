/*
 * Starts child processes with posix_spawnp and talks to them over pipes. One path runs a command
 * to its end, feeding input while collecting output; the other keeps a program running and hands
 * out its output by line. Both get their pipe ends from start, and the caller must close them and
 * wait for the pid.
 */
#include "tests/support/CommandOutput.h"

#include <array>
#include <csignal>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace corvane::test {

namespace {

// Both ends of a pipe to a child and its pid.
struct StartedChild {
    pid_t pid = -1;
    int input = -1;  // our end of its standard input
    int output = -1; // our end of its standard output
};

// Starts `argv` in `folder`, or in this process's working folder when it is empty.
StartedChild start(const std::vector<std::string> &argv, const std::filesystem::path &folder = {})
{
    int toChild[2];
    int fromChild[2];
    // Close-on-exec keeps these descriptors out of other children started meanwhile, which could
    // otherwise hold a pipe open and delay its end of file. The dup2 actions below give the child
    // copies without that flag.
    if (pipe2(toChild, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    if (pipe2(fromChild, O_CLOEXEC) != 0) {
        close(toChild[0]);
        close(toChild[1]);
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
    if (!folder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    // These pointers borrow from argv, which outlives the spawn call; the list must end with a
    // null pointer.
    std::vector<char *> arguments;
    for (const std::string &argument : argv)
        arguments.push_back(const_cast<char *>(argument.c_str()));
    arguments.push_back(nullptr);
    StartedChild child;
    const int spawned = posix_spawnp(&child.pid, arguments[0], &actions, nullptr, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The child's ends are closed here, since a write end left open in this process would keep
    // reads of the output from reaching end of file.
    close(toChild[0]);
    close(fromChild[1]);
    if (spawned != 0) {
        close(toChild[1]);
        close(fromChild[0]);
        throw std::runtime_error("could not start " + argv.front());
    }
    child.input = toChild[1];
    child.output = fromChild[0];
    return child;
}

} // namespace

CommandOutput runCommand(const std::vector<std::string> &argv, const std::string &input)
{
    return runCommandIn({}, argv, input);
}

CommandOutput runCommandIn(const std::filesystem::path &folder, const std::vector<std::string> &argv,
                           const std::string &input)
{
    const StartedChild child = start(argv, folder);
    // Fed from a thread of its own, so a child that writes much before it reads cannot block both sides.
    std::thread feeder([fd = child.input, &input] {
        for (std::size_t written = 0; written < input.size();) {
            const ssize_t count = write(fd, input.data() + written, input.size() - written);
            if (count <= 0)
                break;
            written += static_cast<std::size_t>(count);
        }
        // Closing gives the child end of file on its input, at once when input is empty.
        close(fd);
    });
    CommandOutput output;
    std::array<char, 4096> buffer;
    // Output is drained before waitpid, because a child blocked on a full pipe would not exit.
    for (ssize_t got; (got = read(child.output, buffer.data(), buffer.size())) > 0;)
        output.standardOutput.append(buffer.data(), static_cast<std::size_t>(got));
    close(child.output);
    feeder.join();
    int status = 0;
    waitpid(child.pid, &status, 0);
    // A child ended by a signal leaves exitCode at -1.
    if (WIFEXITED(status))
        output.exitCode = WEXITSTATUS(status);
    return output;
}

int exitCodeIn(const std::filesystem::path &folder, const std::vector<std::string> &argv)
{
    try {
        return runCommandIn(folder, argv).exitCode;
    } catch (const std::runtime_error &) {
        return -1;
    }
}

RunningProgram::RunningProgram(const std::vector<std::string> &argv)
{
    const StartedChild child = start(argv);
    close(child.input);
    pid_ = child.pid;
    output_ = child.output;
}

RunningProgram::~RunningProgram()
{
    kill();
}

std::optional<std::string> RunningProgram::readLine(std::chrono::milliseconds timeout)
{
    // Fixed once, so output that arrives in pieces without a newline does not extend the wait.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Buffered lines come first, even with a zero timeout or after kill(). If one read brings
        // "a\nb\nc", two calls return "a" and "b" without reading again, and "c" stays until its
        // newline arrives.
        if (const auto end = unread_.find('\n'); end != std::string::npos) {
            std::string line = unread_.substr(0, end);
            unread_.erase(0, end + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd ready{output_, POLLIN, 0};
        if (output_ < 0 || left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0)
            return std::nullopt;
        std::array<char, 4096> buffer;
        const ssize_t got = read(output_, buffer.data(), buffer.size());
        if (got <= 0)
            return std::nullopt;
        unread_.append(buffer.data(), static_cast<std::size_t>(got));
    }
}

void RunningProgram::kill()
{
    // Resetting pid_ makes a second call harmless, as when the destructor follows an explicit
    // kill(). Signalling a pid already waited for could hit an unrelated process.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    if (output_ >= 0) {
        close(output_);
        output_ = -1;
    }
}

} // namespace corvane::test
