#include "TransferCore/Queue/QueueProgress.h"

namespace corvane {

void QueueProgress::connect(Forward forward, ForwardDataWritten dataWritten)
{
    std::unique_lock lock(forwardsMutex_);
    forward_ = std::move(forward);
    dataWritten_ = std::move(dataWritten);
}

void QueueProgress::receive(const TransferEvent &event)
{
    // The forwards are called with their lock shared, so that connect can wait for them while the runs pass
    // on their reports side by side: a report held up by another (a finishing run's, say) would delay the
    // word that frees a transfer slot.
    if (const auto *written = std::get_if<transferevent::DataWritten>(&event)) {
        std::shared_lock lock(forwardsMutex_);
        if (dataWritten_)
            dataWritten_(*written);
        return;
    }
    const auto *progress = std::get_if<transferevent::Progress>(&event);
    if (!progress)
        return;
    const Clock::time_point now = Clock::now();
    {
        std::lock_guard lock(mutex_);
        const auto [last, first] = lastPassedOn_.try_emplace(progress->operationID, now);
        if (!first) {
            if (now - last->second < interval_)
                return;
            last->second = now;
        }
    }
    std::shared_lock lock(forwardsMutex_);
    if (forward_)
        forward_(*progress);
}

void QueueProgress::forget(const Uuid &itemID)
{
    std::lock_guard lock(mutex_);
    lastPassedOn_.erase(itemID);
}

} // namespace corvane
