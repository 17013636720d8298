#pragma once

#include <string>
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

} // namespace corvane::test
