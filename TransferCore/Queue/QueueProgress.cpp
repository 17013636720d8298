#include "TransferCore/Queue/QueueProgress.h"

namespace corvane {

void QueueProgress::connect(Forward forward)
{
    std::lock_guard lock(mutex_);
    forward_ = std::move(forward);
}

void QueueProgress::receive(const TransferEvent &event)
{
    const auto *progress = std::get_if<transferevent::Progress>(&event);
    if (!progress)
        return;
    const Clock::time_point now = Clock::now();
    // The forward only posts a step, so it is called under the lock: connect can then wait for it.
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
