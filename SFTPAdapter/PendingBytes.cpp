/*
 * Keeps a byte queue in one vector, skipping the bytes already taken by an offset.
 */
#include "SFTPAdapter/PendingBytes.h"

#include <algorithm>
#include <iterator>

namespace corvane {

void PendingBytes::append(std::span<const std::uint8_t> bytes)
{
    // With 100 bytes held, 50 taken ones are erased here and 49 are not, so a move never copies
    // more bytes than were taken.
    if (start_ > 0 && start_ >= buffer_.size() / 2) {
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start_));
        start_ = 0;
    }
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

void PendingBytes::consume(std::size_t count)
{
    start_ += std::min(count, size());
    if (start_ == buffer_.size()) {
        buffer_.clear();
        start_ = 0;
    }
}

void PendingBytes::clear() noexcept
{
    buffer_ = {};
    start_ = 0;
}

} // namespace corvane
