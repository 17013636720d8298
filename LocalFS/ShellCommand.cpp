#include "LocalFS/ShellCommand.h"

#include "LocalFS/ChildProcess.h"

#include "TransferCore/EventBuffer.h"
#include "TransferCore/LocalFiles/FileDescriptor.h"
#include "TransferCore/LocalFiles/RetryInterrupted.h"
#include "TransferCore/ThreadName.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
// glibc 2.36 declares these without C linkage for C++.
extern "C" {
#include <sys/pidfd.h>
}
#include <sys/wait.h>
#include <unistd.h>

namespace corvane {

namespace {

using Clock = std::chrono::steady_clock;

// A larger pipe than the default 64 KiB lets a fast writer go on while the reader hands a chunk over; each
// read takes what the pipe holds, at most its capacity.
constexpr int pipeCapacity = 1024 * 1024;

} // namespace

struct ShellCommand::Shared {
    std::string line;
    std::string folder;
    std::string shell;
    std::vector<std::string> environment;

    EventBuffer<Event> events; // abandoned when the ShellCommand goes: output is then read and dropped

    std::mutex mutex;                  // guards what follows
    bool started = false;              // start() was called
    bool running = false;              // spawned and not yet reaped
    bool ended = false;                // reaped, or failed to start
    bool stopped = false;              // stop() was called
    bool terminating = false;          // SIGTERM was sent, or is due as soon as the shell runs
    bool terminateWhenRunning = false; // stop() came between start() and the spawn
    std::optional<Clock::time_point> killAt;
    FileDescriptor pidfd;
    FileDescriptor wake = FileDescriptor(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));

    void push(Event event)
    {
        const bool last = !std::holds_alternative<shellcommand::Output>(event);
        events.push(std::move(event), last);
    }

    // Sends SIGTERM now and schedules SIGKILL. Called with the lock held, while the child runs.
    void terminateLocked()
    {
        ::pidfd_send_signal(pidfd.get(), SIGTERM, nullptr, 0);
        killAt = Clock::now() + killAfterStop;
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(wake.get(), &one, sizeof one);
    }

    void run();
    std::optional<int> spawn(FileDescriptor &output);
};

std::string ShellCommand::defaultShell()
{
    return ::access("/bin/zsh", X_OK) == 0 ? "/bin/zsh" : "/bin/sh";
}

ShellCommand::ShellCommand(std::string line, std::string folder, std::string shell)
    : shared_(std::make_shared<Shared>())
{
    shared_->line = std::move(line);
    shared_->folder = std::move(folder);
    shared_->shell = std::move(shell);
    shared_->environment = environmentWith("TERM", "dumb");
}

ShellCommand::~ShellCommand()
{
    shared_->events.abandon();
}

void ShellCommand::start()
{
    {
        const std::lock_guard lock(shared_->mutex);
        if (shared_->started)
            return;
        shared_->started = true;
    }
    std::thread([shared = shared_] { shared->run(); }).detach();
}

void ShellCommand::stop()
{
    const std::lock_guard lock(shared_->mutex);
    shared_->stopped = true;
    if (!shared_->started || shared_->ended || shared_->terminating)
        return;
    shared_->terminating = true;
    if (shared_->running)
        shared_->terminateLocked();
    else
        shared_->terminateWhenRunning = true;
}

std::optional<ShellCommand::Event> ShellCommand::next(std::stop_token stop)
{
    return shared_->events.next(stop);
}

// Starts the shell with its output on the write end of a new pipe, whose read end goes to `output`. The
// spawn reports a failure of any step in the child (the folder, the shell) as its result. Returns the
// error number when the shell could not be started.
std::optional<int> ShellCommand::Shared::spawn(FileDescriptor &output)
{
    std::array<int, 2> ends{};
    if (::pipe2(ends.data(), O_CLOEXEC) != 0)
        return errno;
    output = FileDescriptor(ends[0]);
    const FileDescriptor input(ends[1]);
    ::fcntl(input.get(), F_SETPIPE_SZ, pipeCapacity); // stays at the default when refused

    SpawnedChild child =
        spawnChild({shell, "-l", "-c", line}, environment, {input.get(), input.get(), folder});
    if (child.error != 0)
        return child.error;
    const std::lock_guard lock(mutex);
    pidfd = std::move(child.pidfd);
    running = true;
    if (terminateWhenRunning)
        terminateLocked();
    return std::nullopt;
}

void ShellCommand::Shared::run()
{
    setCurrentThreadName("app.corvane.command");
    FileDescriptor output;
    if (const std::optional<int> error = spawn(output)) {
        {
            const std::lock_guard lock(mutex);
            ended = true;
        }
        push(shellcommand::FailedToStart{std::generic_category().message(*error)});
        return;
    }

    std::vector<std::uint8_t> buffer(pipeCapacity);
    std::optional<int> status;
    std::optional<Clock::time_point> drainUntil;
    for (;;) {
        std::array<pollfd, 3> watched{
            pollfd{output.get(), POLLIN, 0},
            pollfd{status ? -1 : pidfd.get(), POLLIN, 0},
            pollfd{wake.get(), POLLIN, 0},
        };
        std::optional<Clock::time_point> deadline = drainUntil;
        {
            const std::lock_guard lock(mutex);
            if (killAt && !status)
                deadline = deadline ? std::min(*deadline, *killAt) : *killAt;
        }
        const int timeout = deadline ? pollMilliseconds(*deadline - Clock::now()) : -1;
        if (::poll(watched.data(), watched.size(), timeout) < 0 && errno != EINTR)
            break; // cannot happen with these arguments; the child is still reaped below

        if (watched[2].revents != 0) {
            std::uint64_t count = 0;
            [[maybe_unused]] const auto read = ::read(wake.get(), &count, sizeof count);
        }
        if (watched[0].revents != 0) {
            const ssize_t count =
                retryInterrupted([&] { return ::read(output.get(), buffer.data(), buffer.size()); });
            if (count > 0) {
                push(shellcommand::Output{Bytes(buffer.begin(), buffer.begin() + count)});
            } else {
                output.reset(); // end of file: every writer has closed it
            }
        }
        if (watched[1].revents != 0) {
            siginfo_t info{};
            if (retryInterrupted(
                    [&] { return ::waitid(P_PIDFD, static_cast<id_t>(pidfd.get()), &info, WEXITED); }) == 0) {
                status = info.si_status;
                drainUntil = Clock::now() + drainAfterEnd;
                const std::lock_guard lock(mutex);
                running = false;
                ended = true;
                killAt.reset();
            }
        }
        {
            const std::lock_guard lock(mutex);
            if (killAt && !status && Clock::now() >= *killAt) {
                ::pidfd_send_signal(pidfd.get(), SIGKILL, nullptr, 0);
                killAt.reset();
            }
        }
        if (status && (!output.isOpen() || Clock::now() >= *drainUntil))
            break;
    }

    if (!status) {
        siginfo_t info{};
        retryInterrupted([&] { return ::waitid(P_PIDFD, static_cast<id_t>(pidfd.get()), &info, WEXITED); });
        status = info.si_status;
    }
    bool wasStopped = false;
    {
        const std::lock_guard lock(mutex);
        wasStopped = stopped;
    }
    push(shellcommand::Finished{status.value_or(-1), wasStopped});
}

} // namespace corvane
