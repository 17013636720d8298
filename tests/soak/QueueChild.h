#pragma once

// The soak's handle on its queue process (CorvaneSoakQueue): started, told commands a line at a time,
// killed with SIGKILL, or asked to close.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace corvane::soak {

class QueueChild {
public:
    // `log`: where its standard error goes.
    QueueChild(std::vector<std::string> arguments, std::string log)
        : arguments_(std::move(arguments)), log_(std::move(log))
    {}
    ~QueueChild() { kill(); }
    QueueChild(const QueueChild &) = delete;
    QueueChild &operator=(const QueueChild &) = delete;

    // Starts the process with the arguments and `extra` after them; waits until it says "ready" (then
    // true) or ends.
    bool start(const std::vector<std::string> &extra, std::chrono::seconds patience);
    // Sends one command line; nothing when it is not running.
    void send(const std::string &line);
    // Waits until it has answered every command sent ("done"); false when it ended or took longer than
    // `patience`.
    bool answered(std::chrono::seconds patience);
    // SIGKILL, and waits for the end.
    void kill();
    // Asks it to close and waits up to `patience` for its end; true when it ended by itself with status 0.
    bool quit(std::chrono::seconds patience);

private:
    // The next line it writes, without its line end; none when it ends or `until` passes first.
    std::optional<std::string> readLine(std::chrono::steady_clock::time_point until);
    void closePipes();

    std::vector<std::string> arguments_;
    std::string log_;
    pid_t pid_ = -1;
    int input_ = -1;  // its standard input
    int output_ = -1; // its standard output
    int unanswered_ = 0;
};

} // namespace corvane::soak
