#pragma once

// Starting a child program the way Corvane always does: posix_spawn with an argument vector (never through a
// shell of ours), standard input from /dev/null, descriptors from 3 up closed, no signal blocked and every
// signal at its default, and the child held as a pidfd from the start, so that it is only ever signalled and
// reaped through that handle and never by a number that may have been given to another process since.

#include "TransferCore/LocalFiles/FileDescriptor.h"

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// This process's environment with `name` set to `value`, added or replacing the one there.
std::vector<std::string> environmentWith(std::string_view name, std::string_view value);

// Where the child's output goes and where it starts.
struct ChildStreams {
    int output = -1;    // becomes standard output; -1 for /dev/null
    int errors = -1;    // becomes standard error; -1 for /dev/null
    std::string folder; // the working folder (a missing one fails the start); empty for this process's
};

// The child's pidfd, or the error number when it could not be started.
struct SpawnedChild {
    FileDescriptor pidfd;
    int error = 0;
};

// Starts `arguments[0]` (a path; not looked up) with `arguments` as its argument vector and `environment`.
SpawnedChild spawnChild(const std::vector<std::string> &arguments,
                        const std::vector<std::string> &environment, const ChildStreams &streams);

// A poll timeout in milliseconds for what is left of `duration`: rounded up, 0 to 60 s.
int pollMilliseconds(std::chrono::steady_clock::duration duration);

} // namespace corvane
