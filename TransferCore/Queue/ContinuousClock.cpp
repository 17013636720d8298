/*
 * Reads a clock that goes on counting while the system is suspended, and sleeps on it until a time
 * has passed or a stop is requested. A sleep waits on two descriptors at once, a timer for the
 * duration and an event that the stop callback writes to. When these can't be set up, it falls
 * back to short sleeps that look at the stop token in between.
 */
#include "TransferCore/Queue/ContinuousClock.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace corvane {
namespace {

// A file descriptor closed when the holder goes.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Waits on poll(2) without a time-out until one of the two descriptors is readable, repeating after signals.
void waitForEither(int first, int second)
{
    pollfd descriptors[2] = {{first, POLLIN, 0}, {second, POLLIN, 0}};
    while (::poll(descriptors, 2, -1) < 0 && errno == EINTR) {
    }
}

} // namespace

void BootClock::sleepInSlices(Instant deadline, const std::stop_token &stop) const
{
    constexpr auto slice = std::chrono::milliseconds(50);
    for (Instant present = now(); present < deadline && !stop.stop_requested(); present = now()) {
        const auto step = std::min<std::chrono::nanoseconds>(deadline - present, slice);
        // A slice is under a second, so the whole step fits in the nanoseconds field. A pause cut
        // short by a signal does no harm, as the loop reads the clock again.
        const timespec pause{0, static_cast<long>(step.count())};
        ::clock_nanosleep(CLOCK_BOOTTIME, 0, &pause, nullptr);
    }
}

std::shared_ptr<const BootClock> BootClock::shared()
{
    static const auto clock = std::make_shared<const BootClock>();
    return clock;
}

ContinuousClock::Instant BootClock::now() const
{
    timespec value{};
    ::clock_gettime(CLOCK_BOOTTIME, &value);
    return std::chrono::seconds(value.tv_sec) + std::chrono::nanoseconds(value.tv_nsec);
}

void BootClock::sleepFor(std::chrono::nanoseconds duration, std::stop_token stop) const
{
    // A zero setting would disarm the timer and not fire it, so a wait of nothing has to return
    // here.
    if (duration <= std::chrono::nanoseconds::zero() || stop.stop_requested())
        return;
    const Descriptor timer(::timerfd_create(CLOCK_BOOTTIME, TFD_CLOEXEC));
    const Descriptor stopped(::eventfd(0, EFD_CLOEXEC));
    // The timer needs its nanoseconds below one second: 1.5 s becomes 1 s and 500000000 ns.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(duration);
    itimerspec setting{};
    setting.it_value.tv_sec = static_cast<time_t>(seconds.count());
    setting.it_value.tv_nsec = static_cast<long>((duration - seconds).count());
    if (timer.get() < 0 || stopped.get() < 0 || ::timerfd_settime(timer.get(), 0, &setting, nullptr) != 0) {
        sleepInSlices(now() + duration, stop);
        return;
    }
    // Declared after `stopped`, so it is destroyed first, and its destructor waits for a callback
    // running on another thread; the descriptor is not closed under the write. If the stop came
    // just before this line, the callback runs here at once and the poll returns immediately.
    const std::stop_callback wake(stop, [&stopped] {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(stopped.get(), &one, sizeof one);
    });
    waitForEither(timer.get(), stopped.get());
}

} // namespace corvane
