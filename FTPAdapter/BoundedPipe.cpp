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
        Bytes block;
        if (!spares_.empty()) {
            block = std::move(spares_.back());
            spares_.pop_back();
        }
        block.assign(bytes.begin(), bytes.end());
        chunks_.push_back(std::move(block));
        queued_ += bytes.size();
    }
    condition_.notify_one();
    return PutResult::accepted;
}

template <typename Append> std::size_t BoundedPipe::get(std::size_t maxLength, Append append)
{
    std::unique_lock lock(mutex_);
    condition_.wait(lock, [&] { return queued_ > 0 || isFinished_; });
    const std::size_t total = std::min(maxLength, queued_);
    for (std::size_t taken = 0; taken < total;) {
        Bytes &head = chunks_.front();
        const std::size_t k = std::min(head.size() - headOffset_, total - taken);
        append(head.data() + headOffset_, k, total);
        taken += k;
        headOffset_ += k;
        queued_ -= k;
        if (headOffset_ == head.size()) {
            if (spares_.size() < maxSpares && head.capacity() <= maxSpareSize)
                spares_.push_back(std::move(head));
            chunks_.pop_front();
            headOffset_ = 0;
        }
    }
    condition_.notify_one();
    return total;
}

std::size_t BoundedPipe::get(std::uint8_t *destination, std::size_t maxLength)
{
    std::size_t at = 0;
    return get(maxLength, [&](const std::uint8_t *data, std::size_t size, std::size_t) {
        std::memcpy(destination + at, data, size);
        at += size;
    });
}

Bytes BoundedPipe::get(std::size_t maxLength)
{
    Bytes bytes;
    get(maxLength, [&](const std::uint8_t *data, std::size_t size, std::size_t total) {
        bytes.reserve(total);
        bytes.insert(bytes.end(), data, data + size);
    });
    return bytes;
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
