/*
 * Runs a remote terminal by splitting the work between its callers and one detached thread. send,
 * resize and close only leave a request in fields guarded by `lock_` and write a byte to a pipe.
 * runLoop collects the requests with takeInput, makes the libssh2 calls and puts output into
 * `queue_`, where nextOutput finds it. open makes its own library calls in blocking mode before
 * the thread starts, since the session belongs to the loop from then on.
 */
#include "SFTPAdapter/SSHShell.h"

#include "SFTPAdapter/BackgroundTeardown.h"
#include "SFTPAdapter/DetachedThread.h"
#include "SFTPAdapter/PendingBytes.h"
#include "SFTPAdapter/SSHChannels.h"
#include "SFTPAdapter/SSHErrors.h"

#include <algorithm>
#include <array>
#include <system_error>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace corvane {
namespace {

constexpr char terminalType[] = "xterm-256color";
constexpr char shellRequest[] = "shell";
constexpr std::size_t readBufferBytes = 32'768;
constexpr int idlePollMilliseconds = 200;

// The `error` argument is built before this body runs, so it is read from the session before
// freeing the channel can replace it.
[[noreturn]] void failAfterFreeing(LIBSSH2_CHANNEL *channel, TransferError error)
{
    libssh2_channel_free(channel);
    throw error;
}

} // namespace

std::shared_ptr<SSHShell> SSHShell::open(SSHConnection connection, int columns, int rows)
{
    LIBSSH2_SESSION *session = connection.session();
    LIBSSH2_CHANNEL *channel = openSessionChannel(session);
    if (channel == nullptr)
        throw sessionError(session, "open a channel for the terminal");
    if (libssh2_channel_request_pty_ex(channel, terminalType, sizeof(terminalType) - 1, nullptr, 0, columns,
                                       rows, 0, 0) != 0)
        failAfterFreeing(channel, sessionError(session, "ask the server for a terminal"));
    if (libssh2_channel_process_startup(channel, shellRequest, sizeof(shellRequest) - 1, nullptr, 0) != 0)
        failAfterFreeing(channel, sessionError(session, "start the shell"));
    // Both ends non-blocking. Linux has no "no SIGPIPE" flag for a pipe; none is needed, since the write
    // end is only written while the read end is open (both close after `finished` is set).
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_NONBLOCK | O_CLOEXEC) != 0)
        failAfterFreeing(channel, TransferError(TransferErrorCategory::localFilesystem, std::nullopt,
                                                "could not create the terminal's wake-up pipe"));

    std::shared_ptr<SSHShell> shell(
        new SSHShell(Handles{session, channel, connection.socket(), pipeEnds[0], pipeEnds[1]}));
    // The queue is a member of the shell, so capturing a shared pointer here would form a cycle
    // and the shell would never be destroyed.
    shell->queue_.setOnDrain([weak = std::weak_ptr<SSHShell>(shell)] {
        if (auto alive = weak.lock())
            alive->wake();
    });
    try {
        auto lease =
            std::make_shared<ConnectionThreadLease>(); // held until the loop has ended the connection
        // The thread's copy of `shell` keeps the object alive until the loop ends, even if the
        // caller drops its own.
        startDetachedThread("app.corvane.shell", 0, [shell, lease] { shell->runLoop(*lease); });
    } catch (const std::system_error &) {
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        failAfterFreeing(channel, TransferError(TransferErrorCategory::localFilesystem, std::nullopt,
                                                "could not start the terminal"));
    }
    // Given up only once the thread has started; until then an exception leaves the connection
    // with its owner here.
    connection.release();
    return shell;
}

std::optional<std::vector<std::uint8_t>> SSHShell::nextOutput(std::stop_token stop)
{
    return queue_.next(std::move(stop));
}

void SSHShell::send(std::vector<std::uint8_t> bytes)
{
    std::lock_guard guard(lock_);
    if (finished_)
        return;
    pendingInput_.insert(pendingInput_.end(), bytes.begin(), bytes.end());
    wakeLocked();
}

void SSHShell::resize(int columns, int rows)
{
    std::lock_guard guard(lock_);
    pendingSize_ = std::pair(std::max(columns, 1), std::max(rows, 1));
    wakeLocked();
}

void SSHShell::close()
{
    std::lock_guard guard(lock_);
    closing_ = true;
    wakeLocked();
}

void SSHShell::wake()
{
    std::lock_guard guard(lock_);
    wakeLocked();
}

// The caller must hold `lock_`, which ties `finished_` to the closing of the write end, so no byte
// goes to a closed descriptor. Losing a byte to a full pipe does no harm: the bytes already there
// wake the poll.
void SSHShell::wakeLocked()
{
    if (finished_)
        return;
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(handles_.wakeWrite, &byte, 1); // a full pipe drops it
}

SSHShell::Output SSHShell::readOutput(std::span<char> buffer)
{
    Output output = Output::none;
    // Stream 0 is standard output, stream 1 standard error. Each gives at most one buffer of
    // 32,768 bytes per turn, so a turn that starts with 1,048,575 bytes waiting can end with
    // 1,114,111.
    for (const int stream : {0, 1}) {
        const auto read = libssh2_channel_read_ex(handles_.channel, stream, buffer.data(), buffer.size());
        if (read > 0) {
            queue_.deliver(reinterpret_cast<const std::uint8_t *>(buffer.data()),
                           static_cast<std::size_t>(read));
            output = Output::delivered;
        } else if (read < 0 && read != LIBSSH2_ERROR_EAGAIN) {
            return Output::failed;
        }
    }
    return output;
}

bool SSHShell::takeInput(PendingBytes &outgoing, std::optional<std::pair<int, int>> &size)
{
    std::lock_guard guard(lock_);
    outgoing.append(pendingInput_);
    pendingInput_.clear();
    if (pendingSize_)
        size = std::exchange(pendingSize_, std::nullopt);
    return closing_;
}

void SSHShell::waitForWork(bool reading, bool writing) const
{
    short socketEvents = POLLIN;
    if (writing)
        socketEvents |= POLLOUT;
    // poll ignores a negative descriptor. The socket is left out while the backlog is full,
    // because its unread data would end every poll at once and spin the loop; the pipe or the 200
    // ms limit ends the wait instead.
    std::array<pollfd, 2> slots{pollfd{reading ? handles_.socket : -1, socketEvents, 0},
                                pollfd{handles_.wakeRead, POLLIN, 0}};
    ::poll(slots.data(), slots.size(), idlePollMilliseconds);
    if (slots[1].revents != 0) {
        std::array<char, 64> drained{};
        // The pipe is emptied, since a byte left behind would end the next poll at once.
        while (::read(handles_.wakeRead, drained.data(), drained.size()) > 0) {
        }
    }
}

void SSHShell::runLoop(const ConnectionThreadLease &lease)
{
    const auto [session, channel, socket, wakeRead, wakeWrite] = handles_;
    libssh2_session_set_blocking(session, 0);
    setNonBlocking(socket);
    std::array<char, readBufferBytes> buffer{};
    PendingBytes outgoing;
    std::optional<std::pair<int, int>> outstandingSize; // columns, rows

    while (!lease.exiting()) {
        const bool reading = queue_.backlog() < ShellOutputQueue::backlogLimit;
        const Output output = reading ? readOutput(buffer) : Output::none;
        // libssh2 reports end of file only when it holds no unread data for the channel, so output
        // held back by a full queue is still read first.
        if (output == Output::failed || libssh2_channel_eof(channel) == 1)
            break;
        const bool closing = takeInput(outgoing, outstandingSize);

        bool sentSize = false;
        if (outstandingSize) {
            const int result = libssh2_channel_request_pty_size_ex(channel, outstandingSize->first,
                                                                   outstandingSize->second, 0, 0);
            // Only EAGAIN keeps the size for another turn; a refused size is dropped and the shell
            // goes on.
            if (result != LIBSSH2_ERROR_EAGAIN) {
                sentSize = result == 0;
                outstandingSize.reset();
            }
        }

        if (!outstandingSize && !outgoing.empty()) {
            const auto pending = outgoing.view();
            const auto written = libssh2_channel_write_ex(
                channel, 0, reinterpret_cast<const char *>(pending.data()), pending.size());
            if (written > 0) {
                outgoing.consume(static_cast<std::size_t>(written));
                // Closing allows a single write: with 100 bytes pending and 60 accepted, the other
                // 40 are dropped.
                if (closing)
                    break;
                continue;
            }
            if (written != LIBSSH2_ERROR_EAGAIN)
                break;
        }

        if (closing)
            break;
        // More data may already sit inside the library, where a poll on the socket cannot see it,
        // so another turn comes before any sleep.
        if (output == Output::delivered || sentSize)
            continue;
        waitForWork(reading, !outgoing.empty() || outstandingSize.has_value());
    }

    // Finishing the queue first lets the consumer see the end without waiting for the connection
    // to be torn down.
    queue_.finish();
    endChannelAndConnection(session, channel, socket);
    {
        std::lock_guard guard(lock_);
        finished_ = true;
        ::close(wakeWrite);
    }
    ::close(wakeRead);
}

} // namespace corvane
