/*
 * Times a probe posted to the main thread and records the waits above the threshold. Each
 * effective start gives a new thread its own generation number; the loop posts, waits for the
 * answer, records a stall if there was one, then sleeps for the interval until stopped or
 * superseded. The mutex guards the flags, the generation and the stalls, while the clock, poster
 * and handler are called outside it.
 */
#include "TransferCore/Diagnostics/MainThreadWatchdog.h"

#include <semaphore>
#include <time.h>

namespace corvane {
namespace {

std::chrono::nanoseconds fromSeconds(double seconds)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds));
}

// While waiting for the main thread, the probing thread looks this often whether it should end, so that
// destroying the watchdog never waits on a main thread that no longer answers.
constexpr std::chrono::milliseconds endCheck{50};

} // namespace

std::chrono::nanoseconds MainThreadWatchdog::systemMonotonicClock()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

MainThreadWatchdog::MainThreadWatchdog(StallHandler onStall, double threshold, double interval, Poster poster,
                                       MonotonicClock clock)
    : onStall_(std::move(onStall)), threshold_(fromSeconds(threshold)), interval_(fromSeconds(interval)),
      poster_(std::move(poster)), clock_(std::move(clock))
{}

MainThreadWatchdog::~MainThreadWatchdog()
{
    {
        // Clearing running_ ends the sleep between probes; destroying_ ends the wait for an answer
        // and bars any later start.
        const std::lock_guard lock(mutex_);
        running_ = false;
        destroying_ = true;
    }
    wake_.notify_all();
    // Joined without the lock, which the probing threads still need in order to see the flags and
    // finish.
    for (std::thread &thread : threads_)
        thread.join();
}

void MainThreadWatchdog::start()
{
    const std::lock_guard lock(mutex_);
    if (running_ || destroying_)
        return;
    running_ = true;
    // A thread from before a stop may still be in its pass; the new number makes it end instead of
    // probing beside this one.
    const std::uint64_t generation = ++generation_;
    threads_.emplace_back([this, generation] { probeLoop(generation); });
}

void MainThreadWatchdog::stop()
{
    {
        const std::lock_guard lock(mutex_);
        running_ = false;
    }
    wake_.notify_all();
}

std::vector<MainThreadWatchdog::Stall> MainThreadWatchdog::stalls() const
{
    const std::lock_guard lock(mutex_);
    return {stalls_.begin(), stalls_.end()};
}

bool MainThreadWatchdog::isCurrent(std::uint64_t generation) const
{
    const std::lock_guard lock(mutex_);
    return running_ && generation_ == generation;
}

void MainThreadWatchdog::probeLoop(std::uint64_t generation)
{
    while (isCurrent(generation)) {
        const std::chrono::nanoseconds started = clock_();
        // Shared with the probe, which may run after this thread has ended.
        auto answered = std::make_shared<std::binary_semaphore>(0);
        poster_([answered] { answered->release(); });
        bool ended = false;
        // Only destruction breaks this wait; after a stop the thread stays until the probe is
        // answered, and may still report that stall.
        while (!answered->try_acquire_for(endCheck)) {
            const std::lock_guard lock(mutex_);
            if (destroying_) {
                ended = true;
                break;
            }
        }
        if (ended)
            return;
        const std::chrono::nanoseconds waited = clock_() - started;
        // A wait exactly equal to the threshold is no stall.
        if (waited > threshold_) {
            const Stall stall{currentDate(),
                              std::chrono::duration_cast<std::chrono::milliseconds>(waited).count()};
            {
                const std::lock_guard lock(mutex_);
                stalls_.push_back(stall);
                while (stalls_.size() > keptStalls)
                    stalls_.pop_front();
            }
            if (onStall_)
                onStall_(stall);
        }
        std::unique_lock lock(mutex_);
        // The condition is tested under the lock before sleeping, so a stop just before this point
        // is not missed. Comparing generations also catches a stop and start in quick succession,
        // after which running_ is true again.
        wake_.wait_for(lock, interval_, [&] { return !running_ || generation_ != generation; });
    }
}

} // namespace corvane
