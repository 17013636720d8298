#include "tests/support/CommandOutput.h"

#include <array>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace corvane::test {

CommandOutput runCommand(const std::vector<std::string> &argv, const std::string &input)
{
    int toChild[2];
    int fromChild[2];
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
    std::vector<char *> arguments;
    for (const std::string &argument : argv)
        arguments.push_back(const_cast<char *>(argument.c_str()));
    arguments.push_back(nullptr);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, arguments[0], &actions, nullptr, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(toChild[0]);
    close(fromChild[1]);
    if (spawned != 0) {
        close(toChild[1]);
        close(fromChild[0]);
        throw std::runtime_error("could not start " + argv.front());
    }
    // Fed from a thread of its own, so a child that writes much before it reads cannot block both sides.
    std::thread feeder([fd = toChild[1], &input] {
        for (std::size_t written = 0; written < input.size();) {
            const ssize_t count = write(fd, input.data() + written, input.size() - written);
            if (count <= 0)
                break;
            written += static_cast<std::size_t>(count);
        }
        close(fd);
    });
    CommandOutput output;
    std::array<char, 4096> buffer;
    for (ssize_t got; (got = read(fromChild[0], buffer.data(), buffer.size())) > 0;)
        output.standardOutput.append(buffer.data(), static_cast<std::size_t>(got));
    close(fromChild[0]);
    feeder.join();
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFEXITED(status))
        output.exitCode = WEXITSTATUS(status);
    return output;
}

} // namespace corvane::test
