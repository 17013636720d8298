#pragma once

// The sink through which a queue's runs report their progress. The executor calls it on the item's thread
// for every chunk; it passes on at most one report per item and interval (the first at once, later ones once
// the interval has passed since the last one passed on), so a fast copy of many small chunks costs the queue
// a few steps a second, not one a chunk. A run's word that its data is written is passed on every time.
// Everything else is dropped: states reach the queue through the run's outcome.

#include "TransferCore/TransferEvent.h"

#include <chrono>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

namespace corvane {

class QueueProgress final : public EventSink {
public:
    using Forward = std::function<void(const transferevent::Progress &)>;
    using Clock = std::chrono::steady_clock;

    static constexpr std::chrono::milliseconds defaultInterval{250};

    explicit QueueProgress(std::chrono::milliseconds interval = defaultInterval) : interval_(interval) {}

    using ForwardDataWritten = std::function<void(const transferevent::DataWritten &)>;

    // Where reports go from now on; an empty one drops them. Waits for a report being passed on. Any thread.
    void connect(Forward forward, ForwardDataWritten dataWritten = nullptr);

    // Any thread; passes the report on synchronously when it is due.
    void receive(const TransferEvent &event) override;

    // The item's run has ended: its next run reports at once again. Any thread.
    void forget(const Uuid &itemID);

private:
    const std::chrono::milliseconds interval_;
    std::shared_mutex forwardsMutex_; // the two forwards
    Forward forward_;
    ForwardDataWritten dataWritten_;
    std::mutex mutex_; // the instants below
    std::unordered_map<Uuid, Clock::time_point> lastPassedOn_;
};

} // namespace corvane
