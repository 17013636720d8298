/*
 * Carries bytes from one producer thread to one consumer thread through a queue of blocks under a
 * single mutex. put waits while the queue is full, and the get methods wait while it is empty.
 * finish ends both waits; bytes already queued can still be read, after which get returns nothing
 * and failure tells whether an error ended the stream.
 */
#include "FTPAdapter/BoundedPipe.h"

#include <algorithm>
#include <cstring>

namespace corvane {

BoundedPipe::PutResult BoundedPipe::put(std::span<const std::uint8_t> bytes)
{
    std::unique_lock lock(mutex_);
    producerWaits_ = true;
    // Any room admits the whole span, so the queue may pass the limit: with a capacity of 100 and
    // 99 queued, a put of 50 leaves 149.
    roomCame_.wait(lock, [&] { return queued_ < capacity || isFinished_; });
    producerWaits_ = false;
    if (isFinished_)
        return PutResult::refused;
    if (!bytes.empty()) {
        const bool wasEmpty = queued_ == 0;
        Bytes &block = blockWithRoom(bytes.size());
        block.insert(block.end(), bytes.begin(), bytes.end());
        queued_ += bytes.size();
        received_ += bytes.size();
        // Wakes a waiting consumer for the first bytes and again once it has enough, not for each
        // small put between.
        if (wanted_ > 0 && (wasEmpty || queued_ >= wanted_))
            bytesCame_.notify_one();
    }
    return PutResult::accepted;
}

Bytes &BoundedPipe::blockWithRoom(std::size_t size)
{
    if (!chunks_.empty()) {
        Bytes &last = chunks_.back();
        // Only spare capacity is used, so small puts share a block without reallocating it.
        if (last.capacity() - last.size() >= size)
            return last;
    }
    Bytes block;
    if (!spares_.empty()) {
        block = std::move(spares_.back());
        spares_.pop_back();
        block.clear();
    }
    block.reserve(std::max(size, blockSize));
    chunks_.push_back(std::move(block));
    return chunks_.back();
}

void BoundedPipe::waitForBytes(std::unique_lock<std::mutex> &lock, std::size_t maxLength)
{
    // At least 1, so even a request for 0 bytes waits for data or the end.
    const std::size_t enough = std::max<std::size_t>(1, std::min(maxLength, blockSize));
    if (queued_ >= enough || isFinished_)
        return;
    wanted_ = enough;
    bytesCame_.wait(lock, [&] { return queued_ > 0 || isFinished_; });
    // Early bytes are handed over at once; after more than a block has been received, a short
    // extra wait gathers larger pieces.
    if (received_ > blockSize)
        bytesCame_.wait_for(lock, gatherTime, [&] { return queued_ >= enough || isFinished_; });
    wanted_ = 0;
}

// Needs the mutex held. With two blocks of 10 and headOffset_ 4, taking 12 appends 6 and 6, drops
// the first block and leaves headOffset_ 6.
template <typename Append> std::size_t BoundedPipe::take(std::size_t maxLength, Append append)
{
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
    if (producerWaits_ && queued_ < capacity)
        roomCame_.notify_one();
    return total;
}

std::size_t BoundedPipe::get(std::uint8_t *destination, std::size_t maxLength)
{
    std::unique_lock lock(mutex_);
    waitForBytes(lock, maxLength);
    std::size_t at = 0;
    return take(maxLength, [&](const std::uint8_t *data, std::size_t size, std::size_t) {
        std::memcpy(destination + at, data, size);
        at += size;
    });
}

Bytes BoundedPipe::get(std::size_t maxLength)
{
    std::unique_lock lock(mutex_);
    waitForBytes(lock, maxLength);
    // An untouched front block that fits is moved out without copying, even if more is queued, so
    // the result may be shorter than maxLength.
    if (queued_ > 0 && headOffset_ == 0 && chunks_.front().size() <= maxLength) {
        Bytes block = std::move(chunks_.front());
        chunks_.pop_front();
        queued_ -= block.size();
        if (producerWaits_ && queued_ < capacity)
            roomCame_.notify_one();
        return block;
    }
    Bytes bytes;
    take(maxLength, [&](const std::uint8_t *data, std::size_t size, std::size_t total) {
        bytes.reserve(total);
        bytes.insert(bytes.end(), data, data + size);
    });
    return bytes;
}

void BoundedPipe::finish(std::optional<TransferError> error)
{
    std::lock_guard lock(mutex_);
    isFinished_ = true;
    // The first error stays, though one may still be added after a finish without error.
    if (!failure_ && error)
        failure_ = std::move(error);
    bytesCame_.notify_all();
    roomCame_.notify_all();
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
