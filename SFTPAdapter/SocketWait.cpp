/*
 * Cuts one long wait into short polls against a fixed steady-clock deadline. The cancel flag is
 * read before the time, so a raised flag gives cancelled even with a limit of zero. It is read
 * again after the loop, where it wins over readiness.
 */
#include "SFTPAdapter/SocketWait.h"

#include <algorithm>
#include <array>
#include <cerrno>

#include <poll.h>
#include <sys/eventfd.h>

namespace corvane {
namespace {

constexpr std::chrono::milliseconds pollSlice{250};

bool isCancelled(const CancelFlag *cancel)
{
    return cancel != nullptr && cancel->isRaised();
}

} // namespace

SocketWaitResult waitForSocketEvents(int socket, short events, std::chrono::milliseconds limit,
                                     const CancelFlag *cancel, int wake)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + limit;
    for (;;) {
        if (isCancelled(cancel))
            return SocketWaitResult::cancelled;
        const Clock::time_point now = Clock::now();
        if (now >= deadline)
            return SocketWaitResult::gaveUp;
        const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        // The cast rounds down, hence the extra millisecond: with 0.4 ms left, a slice of 0 would
        // spin until the deadline, while 1 sleeps past it.
        const auto slice = remaining < pollSlice - std::chrono::milliseconds(1)
                               ? remaining + std::chrono::milliseconds(1)
                               : pollSlice;
        std::array<pollfd, 2> descriptors{{{socket, events, 0}, {wake, POLLIN, 0}}};
        // Without a wake only the first entry is passed, so the second one's revents stays 0 and
        // nothing is read below.
        const int answer = ::poll(descriptors.data(), wake < 0 ? 1 : 2, static_cast<int>(slice.count()));
        if (answer > 0) {
            eventfd_t woken = 0;
            if (descriptors[1].revents != 0)
                ::eventfd_read(wake, &woken);
            break;
        }
        if (answer < 0 && errno != EINTR)
            return SocketWaitResult::gaveUp;
    }
    return isCancelled(cancel) ? SocketWaitResult::cancelled : SocketWaitResult::ready;
}

} // namespace corvane
