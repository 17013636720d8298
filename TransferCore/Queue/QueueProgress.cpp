#include "TransferCore/Queue/QueueProgress.h"

namespace corvane {

void QueueProgress::connect(Forward forward, ForwardDataWritten dataWritten)
{
    std::lock_guard lock(mutex_);
    forward_ = std::move(forward);
    dataWritten_ = std::move(dataWritten);
}

void QueueProgress::receive(const TransferEvent &event)
{
    // The forwards only post a step, so they are called under the lock: connect can then wait for them.
    if (const auto *written = std::get_if<transferevent::DataWritten>(&event)) {
        std::lock_guard lock(mutex_);
        if (dataWritten_)
            dataWritten_(*written);
        return;
    }
    const auto *progress = std::get_if<transferevent::Progress>(&event);
    if (!progress)
        return;
    const Clock::time_point now = Clock::now();
    std::lock_guard lock(mutex_);
    const auto [last, first] = lastPassedOn_.try_emplace(progress->operationID, now);
    if (!first) {
        if (now - last->second < interval_)
            return;
        last->second = now;
    }
    if (forward_)
        forward_(*progress);
}

void QueueProgress::forget(const Uuid &itemID)
{
    std::lock_guard lock(mutex_);
    lastPassedOn_.erase(itemID);
}

} // namespace corvane
