/*
 * Passes chunks from one giving thread to one taking thread through a queue under a single mutex.
 * Both sides sleep on the same condition variable with different conditions, so state changes are
 * announced with notify_all(). Chunks already queued outlive close() and fail(), whereas stop()
 * overrides them.
 */
#include "SFTPAdapter/ChunkHandOver.h"

#include "TransferCore/TransferError.h"

#include <utility>

namespace corvane {
namespace {

// Waits on `changed` until `ready` holds; a stop requested on `stop` meanwhile throws
// TransferError::cancelled().
template <typename Ready>
void waitOrCancel(std::condition_variable_any &changed, std::unique_lock<std::mutex> &guard,
                  const std::stop_token &stop, Ready ready)
{
    // The wait returns the condition's own value, so a stop requested when the condition already
    // holds does not throw.
    if (!changed.wait(guard, stop, ready))
        throw TransferError::cancelled();
}

} // namespace

bool ChunkHandOver::give(Bytes chunk, const std::stop_token &stop)
{
    std::unique_lock guard(lock_);
    // Room is judged before the chunk is added: with a limit of 100 and 60 bytes waiting, a chunk
    // of 50 passes and makes 110, and the next one waits.
    waitOrCancel(changed_, guard, stop,
                 [&] { return stopped_ || closed_ || bytes_ == 0 || bytes_ < byteLimit_; });
    if (stopped_ || closed_)
        return false;
    // take() reports the end as an empty chunk, so a queued one would be mistaken for it.
    if (chunk.empty())
        return true;
    bytes_ += chunk.size();
    chunks_.push_back(std::move(chunk));
    changed_.notify_all();
    return true;
}

void ChunkHandOver::close()
{
    const std::lock_guard guard(lock_);
    closed_ = true;
    changed_.notify_all();
}

void ChunkHandOver::fail(std::exception_ptr error)
{
    const std::lock_guard guard(lock_);
    if (closed_)
        return;
    closed_ = true;
    failure_ = std::move(error);
    changed_.notify_all();
}

Bytes ChunkHandOver::take(const std::stop_token &stop)
{
    std::unique_lock guard(lock_);
    // Announced before sleeping, because waitUntilIdle() waits for the queue to be empty and the
    // taker to be back here.
    takerWaits_ = chunks_.empty();
    changed_.notify_all();
    waitOrCancel(changed_, guard, stop, [&] { return !chunks_.empty() || closed_ || stopped_; });
    takerWaits_ = false;
    if (stopped_)
        return {};
    if (chunks_.empty()) {
        if (failure_)
            std::rethrow_exception(failure_);
        return {};
    }
    Bytes chunk = std::move(chunks_.front());
    chunks_.pop_front();
    bytes_ -= chunk.size();
    changed_.notify_all();
    return chunk;
}

void ChunkHandOver::waitUntilIdle(const std::stop_token &stop)
{
    std::unique_lock guard(lock_);
    waitOrCancel(changed_, guard, stop, [&] { return stopped_ || (chunks_.empty() && takerWaits_); });
}

void ChunkHandOver::stop()
{
    const std::lock_guard guard(lock_);
    stopped_ = true;
    changed_.notify_all();
}

bool ChunkHandOver::stopped() const
{
    const std::lock_guard guard(lock_);
    return stopped_;
}

std::size_t ChunkHandOver::waitingBytes() const
{
    const std::lock_guard guard(lock_);
    return bytes_;
}

} // namespace corvane
