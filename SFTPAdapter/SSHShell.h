#pragma once

// A login shell on a server behind a pseudo-terminal ("xterm-256color"), for the terminal window. The shell
// owns its SSH connection from the moment it is opened and ends it when it ends. One thread of its own
// ("app.corvane.shell") is the only one that touches the connection after opening: it reads the channel
// into the output queue, writes what the application sent, passes size changes on, and sleeps only in poll,
// woken through a pipe when the application has something for it. While 1 MiB or more of output waits for
// the consumer, the channel is not read, so a consumer that stops reading holds the server back instead of
// filling memory. When the process exits, the thread ends the connection and exit waits for it.

#include "SFTPAdapter/BackgroundTeardown.h"
#include "SFTPAdapter/SSHConnection.h"
#include "SFTPAdapter/ShellOutputQueue.h"
#include "TransferCore/Sessions/InteractiveShell.h"

#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <utility>

#include <libssh2.h>

namespace corvane {

class PendingBytes;

class SSHShell final : public InteractiveShell, public std::enable_shared_from_this<SSHShell> {
public:
    // Opens a shell channel with a pseudo-terminal of `columns` by `rows` on the signed-in `connection`
    // (session in blocking mode) and starts the shell's thread; the shell owns the connection from then on,
    // and on failure the connection is closed as it goes. Blocks for the channel's opening. Throws
    // TransferError: the mapped library error for "open a channel for the terminal", "ask the server for a
    // terminal" or "start the shell", or localFilesystem "could not create the terminal's wake-up pipe".
    static std::shared_ptr<SSHShell> open(SSHConnection connection, int columns, int rows);

    ~SSHShell() override = default;

    std::optional<std::vector<std::uint8_t>> nextOutput(std::stop_token stop) override;
    void send(std::vector<std::uint8_t> bytes) override;
    // Sizes below 1 are sent as 1. Only the latest size not yet sent is kept.
    void resize(int columns, int rows) override;
    // One more attempt is made to write input still pending, then the connection ends ("done").
    void close() override;

    // Wakes the shell's thread unless the shell has ended. Safe from any thread.
    void wake();

private:
    struct Handles {
        LIBSSH2_SESSION *session;
        LIBSSH2_CHANNEL *channel;
        int socket;
        int wakeRead;
        int wakeWrite;
    };
    explicit SSHShell(Handles handles) : handles_(handles) {}

    enum class Output { none, delivered, failed };

    void wakeLocked();
    void runLoop(const ConnectionThreadLease &lease);
    // Reads what the server wrote on both streams into the output queue.
    Output readOutput(std::span<char> buffer);
    // Takes the input and the new size handed over since the last turn; true once the shell is closing.
    bool takeInput(PendingBytes &outgoing, std::optional<std::pair<int, int>> &size);
    // Sleeps until the socket or the wake-up pipe is ready, or the idle interval has passed.
    void waitForWork(bool reading, bool writing) const;

    ShellOutputQueue queue_;
    const Handles handles_;

    std::mutex lock_; // guards the four fields below and the write end of the pipe
    std::vector<std::uint8_t> pendingInput_;
    std::optional<std::pair<int, int>> pendingSize_; // columns, rows
    bool closing_ = false;
    bool finished_ = false;
};

} // namespace corvane
