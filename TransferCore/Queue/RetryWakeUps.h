#pragma once

// Wakes a queue's jobs when their retry delays have passed. One thread per queue sleeps on the queue's
// continuous clock until the earliest instant it was given, then calls `wake` once for each job that is
// due by then, however many of its items wait; a new earlier instant cuts the sleep short. So a queue with
// thousands of items waiting for their retries holds one sleeping thread, not one each.

#include "TransferCore/Queue/ContinuousClock.h"
#include "TransferCore/Uuid.h"

#include <functional>
#include <memory>
#include <thread>

namespace corvane {

class RetryWakeUps {
public:
    // Called on the wake-up thread, with no lock of this object held.
    using Wake = std::function<void(const Uuid &jobID)>;

    // Starts the thread, named "app.corvane.queue.retry".
    RetryWakeUps(std::shared_ptr<const ContinuousClock> clock, Wake wake);
    // Stops the thread; waits for it unless called on it (from within `wake`). A wake not yet made is
    // dropped.
    ~RetryWakeUps();

    RetryWakeUps(const RetryWakeUps &) = delete;
    RetryWakeUps &operator=(const RetryWakeUps &) = delete;

    // Wakes `jobID` once `due` has passed on the clock. Never blocks; any thread.
    void schedule(ContinuousClock::Instant due, const Uuid &jobID);

    struct Shared;

private:
    static void run(const std::shared_ptr<Shared> &shared);

    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};

} // namespace corvane
