#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace corvane {

// Bytes waiting to be passed on, oldest first: the written bytes a server has not acknowledged yet, or the
// bytes on their way through a tunnel or a terminal. Appending copies them; taking bytes off the front costs
// nothing per call (the buffer moves its remainder to the start only once at least half of it has been
// taken), so a buffer emptied in small pieces stays linear.
class PendingBytes {
public:
    void append(std::span<const std::uint8_t> bytes);

    // The pending bytes, oldest first; valid until the next change.
    std::span<const std::uint8_t> view() const { return {buffer_.data() + start_, buffer_.size() - start_}; }
    std::size_t size() const { return buffer_.size() - start_; }
    bool empty() const { return size() == 0; }

    // Drops the oldest `count` bytes (at most all of them).
    void consume(std::size_t count);

    // Drops every byte and frees the memory.
    void clear() noexcept;

private:
    std::vector<std::uint8_t> buffer_;
    std::size_t start_ = 0;
};

} // namespace corvane
