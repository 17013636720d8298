#include "SFTPAdapter/SocketWait.h"

#include <algorithm>
#include <cerrno>

#include <poll.h>

namespace corvane {
namespace {

constexpr std::chrono::milliseconds pollSlice{250};

bool isCancelled(const CancelFlag *cancel)
{
    return cancel != nullptr && cancel->isRaised();
}

} // namespace

SocketWaitResult waitForSocketEvents(int socket, short events, std::chrono::milliseconds limit,
                                     const CancelFlag *cancel)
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
        const auto slice = remaining < pollSlice - std::chrono::milliseconds(1)
                               ? remaining + std::chrono::milliseconds(1)
                               : pollSlice;
        pollfd descriptor{socket, events, 0};
        const int answer = ::poll(&descriptor, 1, static_cast<int>(slice.count()));
        if (answer > 0)
            break;
        if (answer < 0 && errno != EINTR)
            return SocketWaitResult::gaveUp;
    }
    return isCancelled(cancel) ? SocketWaitResult::cancelled : SocketWaitResult::ready;
}

} // namespace corvane
