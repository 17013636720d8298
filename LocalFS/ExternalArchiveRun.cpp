// One run of the archiver: spawn, one poll loop on the calling thread over standard output, standard error,
// the pidfd and a wake-up for the caller's stop, ticking once a second, then the decision. The first stop
// reason (time limit, output limit, the growth check, the caller's stop) is kept and terminates the child;
// SIGKILL follows when it still runs killAfterStop later. Once the child is reaped, both pipes are read to
// what they hold and the loop ends: a grandchild holding them open cannot hold the run back.

#include "LocalFS/ChildProcess.h"
#include "LocalFS/ExternalArchive.h"
#include "LocalFS/ExternalArchiveMessages.h"

#include "TransferCore/LocalFiles/FileDescriptor.h"
#include "TransferCore/LocalFiles/LocalErrorMapping.h"
#include "TransferCore/LocalFiles/RetryInterrupted.h"
#include "TransferCore/TransferError.h"
#include "TransferCore/UnicodeText.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>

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

namespace corvane::ExternalArchive {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t chunkSize = 65'536;
constexpr std::size_t errorOutputLimit = 65'536;
constexpr Clock::duration tick = std::chrono::seconds(1);
constexpr Clock::duration killAfterStop = std::chrono::seconds(2);

// Why a run was stopped; the first reason is kept.
struct StopReason {
    bool cancelled = false;
    std::optional<std::string> message;

    bool isSet() const { return cancelled || message; }
};

// The running archiver, held as a pidfd from its spawn to its reaping. Going without having been reaped (an
// exception in the loop), it kills and reaps the child, so no run leaves one behind.
class Child {
public:
    Child(const std::string &archiver, const Run &run, FileDescriptor &output, FileDescriptor &errors);
    ~Child();
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;

    int pidfd() const { return pidfd_.get(); }
    bool isReaped() const { return status_.has_value(); }
    int status() const { return status_.value_or(-1); }

    void terminate();
    void killWhenDue();
    // Reaps the child when it has ended; does not block.
    void reapIfEnded();

private:
    FileDescriptor pidfd_;
    std::optional<int> status_;
    std::optional<Clock::time_point> killAt_;
};

std::vector<std::string> arguments(const std::string &archiver, const Run &run)
{
    std::vector<std::string> all{archiver};
    all.insert(all.end(), run.arguments.begin(), run.arguments.end());
    return all;
}

void makePipe(FileDescriptor &readEnd, FileDescriptor &writeEnd)
{
    std::array<int, 2> ends{};
    if (::pipe2(ends.data(), O_CLOEXEC) != 0)
        throw LocalErrorMapping::fromErrno(errno, FileAccess::reading, "pipe");
    readEnd = FileDescriptor(ends[0]);
    writeEnd = FileDescriptor(ends[1]);
    ::fcntl(readEnd.get(), F_SETFL, ::fcntl(readEnd.get(), F_GETFL) | O_NONBLOCK);
}

Child::Child(const std::string &archiver, const Run &run, FileDescriptor &output, FileDescriptor &errors)
{
    FileDescriptor outputEnd;
    if (run.output == Run::Output::read)
        makePipe(output, outputEnd);
    FileDescriptor errorEnd;
    makePipe(errors, errorEnd);

    SpawnedChild child = spawnChild(arguments(archiver, run), environmentWith("LC_ALL", "C.UTF-8"),
                                    {outputEnd.isOpen() ? outputEnd.get() : -1, errorEnd.get(), {}});
    if (child.error != 0)
        throw LocalErrorMapping::fromErrno(child.error, FileAccess::reading, archiver);
    pidfd_ = std::move(child.pidfd);
}

Child::~Child()
{
    if (status_ || !pidfd_.isOpen())
        return;
    ::pidfd_send_signal(pidfd_.get(), SIGKILL, nullptr, 0);
    siginfo_t info{};
    retryInterrupted([&] { return ::waitid(P_PIDFD, static_cast<id_t>(pidfd_.get()), &info, WEXITED); });
}

void Child::terminate()
{
    if (status_ || killAt_)
        return;
    ::pidfd_send_signal(pidfd_.get(), SIGTERM, nullptr, 0);
    killAt_ = Clock::now() + killAfterStop;
}

void Child::killWhenDue()
{
    if (!status_ && killAt_ && Clock::now() >= *killAt_) {
        ::pidfd_send_signal(pidfd_.get(), SIGKILL, nullptr, 0);
        killAt_ = Clock::time_point::max();
    }
}

void Child::reapIfEnded()
{
    if (status_)
        return;
    siginfo_t info{};
    if (retryInterrupted([&] {
            return ::waitid(P_PIDFD, static_cast<id_t>(pidfd_.get()), &info, WEXITED | WNOHANG);
        }) == 0 &&
        info.si_pid != 0)
        status_ = info.si_status; // the exit code, or the number of the signal that ended it
}

// Reads one chunk of what `pipe` holds now, appended to `into` while that holds fewer than `keepBelow` bytes;
// closes the pipe at its end or on a read error. Whether a chunk came.
bool readChunk(FileDescriptor &pipe, std::string &into, std::size_t keepBelow)
{
    std::array<char, chunkSize> chunk{};
    const ssize_t count = retryInterrupted([&] { return ::read(pipe.get(), chunk.data(), chunk.size()); });
    if (count > 0) {
        if (into.size() < keepBelow)
            into.append(chunk.data(), static_cast<std::size_t>(count));
        return true;
    }
    if (count == 0 || errno != EAGAIN)
        pipe.reset();
    return false;
}

// Why a child still running at a tick is to be stopped: its time is up, or the run's check objects.
std::optional<StopReason> stopAtTick(const Run &run, Clock::duration running)
{
    if (std::chrono::duration<double>(running).count() > run.timeLimitSeconds)
        return StopReason{false, messages::tookTooLong(run.timeLimitSeconds)};
    if (run.check)
        if (std::optional<std::string> text = run.check())
            return StopReason{false, std::move(*text)};
    return std::nullopt;
}

// What an ended run gives: the output it was asked to read, or the reason it was stopped or failed, thrown.
std::string outcome(const Run &run, const StopReason &reason, int status, const std::string &standardOutput,
                    const std::string &errorOutput)
{
    if (reason.cancelled)
        throw TransferError::cancelled();
    if (reason.message)
        throw Failure(*reason.message);
    if (status == 0)
        return run.output == Run::Output::read ? decodeLossy(standardOutput) : std::string();
    const std::string text = decodeLossy(errorOutput);
    const std::string_view trimmedText = corvane::trimmed(text, Trim::whiteSpaceAndLineBreaks);
    throw Failure(trimmedText.empty() ? messages::exitedWith(status) : std::string(trimmedText));
}

} // namespace

std::string run(const std::string &archiver, const Run &run, std::stop_token stop)
{
    throwIfStopRequested(stop);
    const FileDescriptor wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wake.isOpen())
        throw LocalErrorMapping::fromErrno(errno, FileAccess::reading, "eventfd");
    const std::stop_callback ringOnStop(stop, [&wake] {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(wake.get(), &one, sizeof one);
    });

    FileDescriptor output;
    FileDescriptor errors;
    Child child(archiver, run, output, errors);
    const Clock::time_point start = Clock::now();
    Clock::time_point nextTick = start + tick;
    StopReason reason;
    std::string standardOutput;
    std::string errorOutput;
    const auto stopWith = [&](StopReason stopping) {
        if (reason.isSet())
            return;
        reason = std::move(stopping);
        child.terminate();
    };
    const auto outputLimit = static_cast<std::size_t>(std::max<std::int64_t>(run.outputLimit, 0));
    const auto readOutput = [&] {
        const bool came = readChunk(output, standardOutput, std::string::npos);
        if (came && standardOutput.size() > outputLimit) {
            stopWith({false, messages::outputTooLong(run.outputLimit)});
            output.reset();
        }
        return came;
    };

    while (!child.isReaped()) {
        std::array<pollfd, 4> watched{
            pollfd{output.isOpen() ? output.get() : -1, POLLIN, 0},
            pollfd{errors.isOpen() ? errors.get() : -1, POLLIN, 0},
            pollfd{child.pidfd(), POLLIN, 0},
            pollfd{wake.get(), POLLIN, 0},
        };
        if (::poll(watched.data(), watched.size(), pollMilliseconds(nextTick - Clock::now())) < 0 &&
            errno != EINTR)
            throw LocalErrorMapping::fromErrno(errno, FileAccess::reading, "poll");
        if (watched[3].revents != 0) {
            std::uint64_t count = 0;
            [[maybe_unused]] const auto read = ::read(wake.get(), &count, sizeof count);
            stopWith({true, std::nullopt});
        }
        if (watched[0].revents != 0)
            readOutput();
        if (watched[1].revents != 0)
            readChunk(errors, errorOutput, errorOutputLimit);
        if (watched[2].revents != 0)
            child.reapIfEnded();
        const Clock::time_point now = Clock::now();
        if (now >= nextTick && !child.isReaped()) {
            while (nextTick <= now)
                nextTick += tick;
            if (!reason.isSet())
                if (std::optional<StopReason> due = stopAtTick(run, now - start))
                    stopWith(std::move(*due));
        }
        child.killWhenDue();
    }
    // Everything the child wrote before it ended is in the pipes now.
    while (output.isOpen() && readOutput()) {
    }
    while (errors.isOpen() && readChunk(errors, errorOutput, errorOutputLimit)) {
    }

    return outcome(run, reason, child.status(), standardOutput, errorOutput);
}

} // namespace corvane::ExternalArchive
