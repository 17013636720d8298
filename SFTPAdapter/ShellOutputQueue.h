#pragma once

// What the remote side of a terminal wrote and the consumer has not taken yet. The shell's network thread
// delivers chunks; one consumer takes them in chunks of at most 64 KiB. The queue does not refuse bytes:
// its owner stops reading from the network while the backlog is at or above `backlogLimit`, and the drain
// action (run after a take that brought the backlog down from that level) tells it to read again.

#include "SFTPAdapter/PendingBytes.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <vector>

namespace corvane {

class ShellOutputQueue {
public:
    static constexpr std::size_t backlogLimit = 1'048'576;
    static constexpr std::size_t chunkLimit = 65'536;

    // Sets the action run (outside the queue's lock) after a take from a backlog of `backlogLimit` or more.
    void setOnDrain(std::function<void()> onDrain);

    // Appends `count` bytes and wakes a waiting consumer. Does not block.
    void deliver(const std::uint8_t *bytes, std::size_t count);

    // How many bytes wait for the consumer.
    std::size_t backlog() const;

    // Blocks until bytes wait and returns the first of them (at most `chunkLimit`), or returns none once the
    // queue is finished and empty, or when `stop` is requested (the queue itself is not affected).
    std::optional<std::vector<std::uint8_t>> next(std::stop_token stop);

    // Marks the queue finished: bytes still waiting are handed out, then next() returns none.
    void finish();

private:
    mutable std::mutex lock_;
    std::condition_variable_any ready_;
    PendingBytes pending_;
    bool finished_ = false;
    std::function<void()> onDrain_;
};

} // namespace corvane
