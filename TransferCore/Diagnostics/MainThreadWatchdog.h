#pragma once

// Measures, from a thread of its own, how long the main thread takes to run a trivial probe, and reports
// every wait longer than a threshold as a Stall. A stall is reported only once the main thread has answered.
// Time is measured on CLOCK_MONOTONIC, which stops while the system is suspended, so a sleep of the machine
// is not taken for a stall.
//
// start, stop and stalls may be called from any thread. onStall runs on the watchdog's thread, outside its
// lock: it must not touch main-thread state.

#include "TransferCore/StoredDate.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace corvane {

class MainThreadWatchdog {
public:
    struct Stall {
        Date at;                   // when the main thread answered
        std::int64_t milliseconds; // how long the probe waited, truncated
        bool operator==(const Stall &) const = default;
    };

    using StallHandler = std::function<void(const Stall &)>;
    // Queues `probe` to run on the main thread (the application posts it to the GUI thread's event loop).
    using Poster = std::function<void(std::function<void()> probe)>;
    // The current instant of a monotonic clock.
    using MonotonicClock = std::function<std::chrono::nanoseconds()>;

    static constexpr std::size_t keptStalls = 500;

    MainThreadWatchdog(StallHandler onStall, double threshold, double interval, Poster poster,
                       MonotonicClock clock = systemMonotonicClock);
    // Ends the probing thread and waits for it: at most one poll of the probe, or the handler in progress.
    ~MainThreadWatchdog();

    MainThreadWatchdog(const MainThreadWatchdog &) = delete;
    MainThreadWatchdog &operator=(const MainThreadWatchdog &) = delete;

    // Starts probing; does nothing while already running.
    void start();
    // The thread ends after the pass in progress.
    void stop();
    // The last 500 stalls, oldest first.
    std::vector<Stall> stalls() const;

    static std::chrono::nanoseconds systemMonotonicClock();

private:
    void probeLoop(std::uint64_t generation);
    bool isCurrent(std::uint64_t generation) const;

    const StallHandler onStall_;
    const std::chrono::nanoseconds threshold_;
    const std::chrono::nanoseconds interval_;
    const Poster poster_;
    const MonotonicClock clock_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool running_ = false;
    bool destroying_ = false;
    std::uint64_t generation_ = 0;
    std::deque<Stall> stalls_;
    std::vector<std::thread> threads_;
};

} // namespace corvane
