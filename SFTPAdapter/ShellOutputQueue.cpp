/*
 * Passes bytes from the shell's thread to a consumer under one mutex, with a condition variable
 * for the waiting side. Callbacks and notifications happen after the lock is released.
 */
#include "SFTPAdapter/ShellOutputQueue.h"

#include <algorithm>

namespace corvane {

void ShellOutputQueue::setOnDrain(std::function<void()> onDrain)
{
    std::lock_guard guard(lock_);
    onDrain_ = std::move(onDrain);
}

void ShellOutputQueue::deliver(const std::uint8_t *bytes, std::size_t count)
{
    {
        std::lock_guard guard(lock_);
        pending_.append(std::span(bytes, count));
    }
    ready_.notify_all();
}

std::size_t ShellOutputQueue::backlog() const
{
    std::lock_guard guard(lock_);
    return pending_.size();
}

std::optional<std::vector<std::uint8_t>> ShellOutputQueue::next(std::stop_token stop)
{
    std::unique_lock guard(lock_);
    ready_.wait(guard, stop, [this] { return !pending_.empty() || finished_; });
    if (pending_.empty())
        return std::nullopt; // finished, or stopped while nothing waited
    // Judged before the take: 1,048,576 waiting bytes less a chunk of 65,536 leave 983,040, and
    // the drain action runs.
    const bool wasFull = pending_.size() >= backlogLimit;
    const auto taken = pending_.view().first(std::min(pending_.size(), chunkLimit));
    std::vector<std::uint8_t> chunk(taken.begin(), taken.end());
    pending_.consume(taken.size());
    // Copied under the lock but called after it is released, so the action can call back into the
    // queue without deadlock.
    const std::function<void()> onDrain = wasFull ? onDrain_ : nullptr;
    guard.unlock();
    if (onDrain)
        onDrain();
    return chunk;
}

void ShellOutputQueue::finish()
{
    {
        std::lock_guard guard(lock_);
        finished_ = true;
    }
    ready_.notify_all();
}

} // namespace corvane
