#pragma once

// Runs one line typed into the command line as a child of the system shell, in a given local folder, and
// reports what happens as events: chunks of output (standard output and error on one pipe, in the order
// written), then either the shell's ending or why it could not start. It is the only place where Corvane
// runs a local shell on the user's behalf. The line is the user's own and goes to the shell as one argument
// ("-l", "-c", line); nothing is quoted or spliced in here (names from the panes come quoted by
// ShellQuoting before they reach the line).
//
// The child is held as a pidfd from its start to its reaping, so `stop` can never signal another process
// that happens to get the same number later. One thread ("app.corvane.command") starts the shell, reads the
// pipe, reaps the child and sends the delayed kill; it lives until the shell has ended, also when the
// ShellCommand is dropped first, which does not stop the shell. After the shell ends, output is read for at
// most 0.4 s more, so a background child that keeps the pipe open never holds back `finished`.

#include "TransferCore/ByteReader.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <variant>

namespace corvane {

namespace shellcommand {

// A chunk of output as read from the pipe; chunks may split a UTF-8 or escape sequence anywhere.
struct Output {
    Bytes bytes;
    friend bool operator==(const Output &, const Output &) = default;
};

// The shell ended: `status` is its exit code, or the number of the signal that ended it.
struct Finished {
    int status = 0;
    bool wasStopped = false; // stop() had been called by then
    friend bool operator==(const Finished &, const Finished &) = default;
};

// The shell could not be started (the folder is missing, say); the system's description of why.
struct FailedToStart {
    std::string message;
    friend bool operator==(const FailedToStart &, const FailedToStart &) = default;
};

} // namespace shellcommand

class ShellCommand {
public:
    using Event = std::variant<shellcommand::Output, shellcommand::Finished, shellcommand::FailedToStart>;

    // How long after stop() a shell that still runs is killed, and how long output is still read once the
    // shell has ended.
    static constexpr std::chrono::milliseconds killAfterStop{2000};
    static constexpr std::chrono::milliseconds drainAfterEnd{400};

    // "/bin/zsh" where it is installed, else "/bin/sh".
    static std::string defaultShell();

    // Prepares `shell` -l -c `line` in `folder` (absolute), with this process's environment and TERM=dumb,
    // standard input from /dev/null. Nothing runs yet.
    ShellCommand(std::string line, std::string folder, std::string shell = defaultShell());
    ~ShellCommand(); // does not stop the shell
    ShellCommand(const ShellCommand &) = delete;
    ShellCommand &operator=(const ShellCommand &) = delete;

    // Starts the shell and returns at once; a launch failure arrives as FailedToStart. Call once.
    void start();

    // Asks the shell to end: SIGTERM now and SIGKILL after killAfterStop if it still runs then. Any time,
    // also more than once, before or after the shell ended; only the first call while it runs sends signals,
    // and none is sent once it has ended. Does not block.
    void stop();

    // Blocks until the next event: Output chunks, then exactly one Finished or FailedToStart. None once that
    // last event was taken, or when `stop` is requested first. Events are buffered without bound; read by
    // one consumer.
    std::optional<Event> next(std::stop_token stop = {});

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

} // namespace corvane
