#pragma once

// The clock of the queue's retry delays: it keeps counting while the machine sleeps, so a retry that was due
// during a sleep is due at wake. Injected so that tests can move time on by hand.

#include <chrono>
#include <memory>
#include <stop_token>

namespace corvane {

class ContinuousClock {
public:
    // Time since the clock's own origin.
    using Instant = std::chrono::nanoseconds;

    virtual ~ContinuousClock() = default;

    virtual Instant now() const = 0;

    // Blocks the calling thread until `duration` has passed on this clock or `stop` is requested, whichever
    // comes first. Any thread.
    virtual void sleepFor(std::chrono::nanoseconds duration, std::stop_token stop) const = 0;
};

// CLOCK_BOOTTIME: monotonic and counting through system sleep. Sleeps on a timer of that clock.
class BootClock final : public ContinuousClock {
public:
    // The one instance the application shares.
    static std::shared_ptr<const BootClock> shared();

    Instant now() const override;
    void sleepFor(std::chrono::nanoseconds duration, std::stop_token stop) const override;

private:
    // Where no timer can be made (descriptors exhausted): short sleeps until the deadline or the stop.
    void sleepInSlices(Instant deadline, const std::stop_token &stop) const;
};

} // namespace corvane
