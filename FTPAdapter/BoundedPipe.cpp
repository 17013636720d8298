#include "FTPAdapter/BoundedPipe.h"

#include <algorithm>
#include <cstring>

namespace corvane {

BoundedPipe::PutResult BoundedPipe::put(std::span<const std::uint8_t> bytes)
{
    std::unique_lock lock(mutex_);
    condition_.wait(lock, [&] { return queued_ < capacity || isFinished_; });
    if (isFinished_)
        return PutResult::refused;
    if (!bytes.empty()) {
        chunks_.emplace_back(bytes.begin(), bytes.end());
        queued_ += bytes.size();
    }
    condition_.notify_one();
    return PutResult::accepted;
}

std::size_t BoundedPipe::get(std::uint8_t *destination, std::size_t maxLength)
{
    std::unique_lock lock(mutex_);
    condition_.wait(lock, [&] { return queued_ > 0 || isFinished_; });
    const std::size_t taken = take(destination, maxLength);
    condition_.notify_one();
    return taken;
}

Bytes BoundedPipe::get(std::size_t maxLength)
{
    std::unique_lock lock(mutex_);
    condition_.wait(lock, [&] { return queued_ > 0 || isFinished_; });
    Bytes bytes(std::min(maxLength, queued_));
    take(bytes.data(), bytes.size());
    condition_.notify_one();
    return bytes;
}

std::size_t BoundedPipe::take(std::uint8_t *destination, std::size_t maxLength)
{
    std::size_t taken = 0;
    while (!chunks_.empty() && taken < maxLength) {
        const Bytes &head = chunks_.front();
        const std::size_t k = std::min(head.size() - headOffset_, maxLength - taken);
        std::memcpy(destination + taken, head.data() + headOffset_, k);
        taken += k;
        headOffset_ += k;
        queued_ -= k;
        if (headOffset_ == head.size()) {
            chunks_.pop_front();
            headOffset_ = 0;
        }
    }
    return taken;
}

void BoundedPipe::finish(std::optional<TransferError> error)
{
    std::lock_guard lock(mutex_);
    isFinished_ = true;
    if (!failure_ && error)
        failure_ = std::move(error);
    condition_.notify_all();
}

std::optional<TransferError> BoundedPipe::failure() const
{
    std::lock_guard lock(mutex_);
    return failure_;
}

std::size_t BoundedPipe::queued() const
{
    std::lock_guard lock(mutex_);
    return queued_;
}

} // namespace corvane
