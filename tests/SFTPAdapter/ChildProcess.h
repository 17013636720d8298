#pragma once

#include <csignal>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace corvane::test {

// A helper process that runs for the length of a test (argv[0] looked up on PATH, no shell) and is killed
// when the object goes. Its standard output can be read line by line; standard error stays the test's.
class ChildProcess {
public:
    explicit ChildProcess(std::vector<std::string> argv)
    {
        int output[2];
        if (::pipe2(output, O_CLOEXEC) != 0)
            return;
        std::vector<char *> arguments;
        for (std::string &argument : argv)
            arguments.push_back(argument.data());
        arguments.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        if (posix_spawnp(&pid_, arguments[0], &actions, nullptr, arguments.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(output[1]);
        output_ = output[0];
    }

    ~ChildProcess()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (output_ >= 0)
            ::close(output_);
    }

    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    // The next line the process prints (without its line feed); none at the end of its output.
    std::optional<std::string> readLine()
    {
        std::string line;
        char character = 0;
        while (output_ >= 0 && ::read(output_, &character, 1) == 1) {
            if (character == '\n')
                return line;
            line += character;
        }
        return std::nullopt;
    }

private:
    pid_t pid_ = -1;
    int output_ = -1;
};

} // namespace corvane::test
