#pragma once

#include <cstdint>
#include <optional>
#include <stop_token>
#include <vector>

namespace corvane {

// An open terminal session on a server: the bytes the remote side writes, and ways to send typed bytes,
// change the terminal size and end it. None of the operations fails. Safe to call from any thread; one
// consumer reads the output.
class InteractiveShell {
public:
    virtual ~InteractiveShell() = default;

    // Blocks until the next chunk of output (standard output and error interleaved as they arrive) and
    // returns it; none once the shell has ended and every chunk has been taken, or when `stop` is requested.
    virtual std::optional<std::vector<std::uint8_t>> nextOutput(std::stop_token stop) = 0;

    // Queues bytes for the remote shell and returns at once.
    virtual void send(std::vector<std::uint8_t> bytes) = 0;

    // Asks for a new terminal size in character cells and returns at once.
    virtual void resize(int columns, int rows) = 0;

    // Asks the shell to end and returns at once.
    virtual void close() = 0;
};

} // namespace corvane
