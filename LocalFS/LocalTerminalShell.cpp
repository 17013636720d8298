/*
 * Runs a program on a pseudo-terminal and passes bytes between it and one consumer. start() forks
 * the program and keeps the controlling end of the terminal; send() queues input under lock_ and
 * wakes the consumer, whose nextOutput() does the actual writing and reading. The child is reaped
 * by nextOutput() when the output ends, or else by the destructor.
 */
#include "LocalFS/LocalTerminalShell.h"

#include "TransferCore/LocalFiles/RetryInterrupted.h"
#include "TransferCore/TransferError.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace corvane {

namespace {

constexpr std::size_t readLimit = 65'536;

winsize windowSize(int columns, int rows)
{
    winsize size{};
    size.ws_col = static_cast<unsigned short>(std::max(columns, 1));
    size.ws_row = static_cast<unsigned short>(std::max(rows, 1));
    return size;
}

TransferError failure(const std::string &what)
{
    return TransferError(TransferErrorCategory::localFilesystem, std::nullopt,
                         what + ": " + std::strerror(errno));
}

} // namespace

std::shared_ptr<LocalTerminalShell> LocalTerminalShell::start(const std::vector<std::string> &arguments,
                                                              int columns, int rows)
{
    // Everything the child needs is made before the fork: after it, only exec and _exit are called.
    std::vector<std::string> environment{"TERM=xterm-256color"};
    // The inherited TERM is left out, because with two entries the program could find the wrong
    // one.
    for (char **entry = environ; *entry; ++entry)
        if (std::strncmp(*entry, "TERM=", 5) != 0)
            environment.emplace_back(*entry);
    std::vector<char *> environmentPointers;
    // Pointers are taken only after the last string is in, since growing the vector moves short
    // strings and their characters with them.
    for (std::string &entry : environment)
        environmentPointers.push_back(entry.data());
    environmentPointers.push_back(nullptr);
    std::vector<std::string> argumentCopies = arguments;
    std::vector<char *> argumentPointers;
    for (std::string &argument : argumentCopies)
        argumentPointers.push_back(argument.data());
    argumentPointers.push_back(nullptr);
    if (argumentCopies.empty())
        throw TransferError(TransferErrorCategory::localFilesystem, std::nullopt, "no program to run");

    winsize size = windowSize(columns, rows);
    int terminal = -1;
    // forkpty puts the child in a new session, so its pid is also its process group's id;
    // kill(-child_) relies on this.
    const pid_t child = ::forkpty(&terminal, nullptr, nullptr, &size);
    if (child < 0)
        throw failure("could not open a pseudo-terminal");
    if (child == 0) {
        ::execvpe(argumentPointers[0], argumentPointers.data(), environmentPointers.data());
        ::_exit(127);
    }
    FileDescriptor owned(terminal);
    ::fcntl(terminal, F_SETFD, FD_CLOEXEC);
    ::fcntl(terminal, F_SETFL, ::fcntl(terminal, F_GETFL) | O_NONBLOCK);
    return std::shared_ptr<LocalTerminalShell>(new LocalTerminalShell(std::move(owned), child));
}

LocalTerminalShell::LocalTerminalShell(FileDescriptor terminal, pid_t child)
    : terminal_(std::move(terminal)), wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), child_(child)
{}

LocalTerminalShell::~LocalTerminalShell()
{
    // Once reaped, the pid may belong to another process, so signals go out only before that. The
    // second kill reaches a child that has not yet set up its own group, and reap() leaves no
    // zombie.
    if (!reaped_) {
        ::kill(-child_, SIGKILL);
        ::kill(child_, SIGKILL);
        reap();
    }
}

void LocalTerminalShell::reap()
{
    retryInterrupted([&] { return ::waitpid(child_, nullptr, 0); });
    reaped_ = true;
}

void LocalTerminalShell::wake()
{
    // Several wakes add up in the eventfd's counter, and one read in nextOutput() clears them all.
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(wake_.get(), &one, sizeof one);
}

void LocalTerminalShell::writePending()
{
    std::lock_guard guard(lock_);
    while (!pendingInput_.empty()) {
        const auto written = retryInterrupted(
            [&] { return ::write(terminal_.get(), pendingInput_.data(), pendingInput_.size()); });
        // A full terminal (EAGAIN) ends the loop with the rest still queued: if 4 of 10 bytes are
        // taken, 6 stay for the next round.
        if (written <= 0)
            return;
        pendingInput_.erase(pendingInput_.begin(), pendingInput_.begin() + written);
    }
}

std::optional<std::vector<std::uint8_t>> LocalTerminalShell::nextOutput(std::stop_token stop)
{
    if (reaped_)
        return std::nullopt;
    std::stop_callback onStop(stop, [this] { wake(); });
    std::vector<std::uint8_t> chunk(readLimit);
    while (!stop.stop_requested()) {
        writePending();
        bool inputWaits = false;
        {
            std::lock_guard guard(lock_);
            inputWaits = !pendingInput_.empty();
        }
        // POLLOUT is asked for only while input waits; a terminal with room counts as writable, so
        // poll would return at once, over and over.
        pollfd watched[2] = {
            {terminal_.get(), static_cast<short>(POLLIN | (inputWaits ? POLLOUT : 0)), 0},
            {wake_.get(), POLLIN, 0},
        };
        if (retryInterrupted([&] { return ::poll(watched, 2, -1); }) < 0)
            break;
        if (watched[1].revents & POLLIN) {
            std::uint64_t count = 0;
            [[maybe_unused]] const auto read = ::read(wake_.get(), &count, sizeof count);
        }
        if (watched[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            const auto read =
                retryInterrupted([&] { return ::read(terminal_.get(), chunk.data(), chunk.size()); });
            if (read > 0) {
                chunk.resize(static_cast<std::size_t>(read));
                return chunk;
            }
            // EAGAIN only means there is nothing to read now, so the loop goes on.
            if (read == 0 || errno != EAGAIN) {
                // EIO: the program and everything it started have closed the terminal.
                reap();
                return std::nullopt;
            }
        }
    }
    // A stop or a failed poll ends here without reaping, so the program is left running and a
    // later call can take more output.
    return std::nullopt;
}

void LocalTerminalShell::send(std::vector<std::uint8_t> bytes)
{
    {
        std::lock_guard guard(lock_);
        if (closing_)
            return;
        pendingInput_.insert(pendingInput_.end(), bytes.begin(), bytes.end());
    }
    wake();
}

void LocalTerminalShell::resize(int columns, int rows)
{
    const winsize size = windowSize(columns, rows);
    ::ioctl(terminal_.get(), TIOCSWINSZ, &size);
}

void LocalTerminalShell::close()
{
    {
        std::lock_guard guard(lock_);
        if (closing_)
            return;
        // The flag is never cleared, so later calls of close() do nothing and send() drops its
        // bytes.
        closing_ = true;
        pendingInput_.clear();
    }
    ::kill(-child_, SIGHUP);
    wake();
}

} // namespace corvane
