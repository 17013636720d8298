#pragma once

// The byte pipe between an FTP transfer thread, where libcurl calls back with each block of a file, and the
// reader's or writer's caller. It bounds the bytes in flight: a producer waits while 4 MiB or more are
// queued, and then appends its block whole, so the pipe holds at most 4 MiB minus one byte plus one block. It
// also carries the end of the stream and the first failure; queued bytes always reach the consumer before
// the failure does. Two emptied blocks are kept for reuse. One producer and one consumer at a time; every
// member is safe from any thread.

#include "TransferCore/ByteReader.h"
#include "TransferCore/TransferError.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace corvane {

class BoundedPipe {
public:
    static constexpr std::size_t capacity = 4 * 1024 * 1024;

    enum class PutResult {
        accepted,
        refused, // the pipe was finished before room came free; nothing was appended
    };

    // Producer. Blocks while `capacity` or more bytes are queued and the pipe is not finished; then appends
    // `bytes` whole (empty bytes append nothing) or, when finished, refuses them.
    PutResult put(std::span<const std::uint8_t> bytes);

    // Consumer. Blocks while nothing is queued and the pipe is not finished; then takes up to `maxLength`
    // bytes into `destination` and returns how many. 0 means finished and drained (look at failure()).
    std::size_t get(std::uint8_t *destination, std::size_t maxLength);

    // Consumer, as get above, into new bytes.
    Bytes get(std::size_t maxLength);

    // Ends the stream: no more bytes are accepted and every waiter wakes. The first error given is kept;
    // later calls only add an error when none is stored. Any number of calls, from any thread.
    void finish(std::optional<TransferError> error = std::nullopt);

    // The stored failure, if any.
    std::optional<TransferError> failure() const;

    // Bytes queued and not yet taken.
    std::size_t queued() const;

private:
    // Consumer: waits as get does, then hands up to `maxLength` queued bytes to `append(data, size, total)`
    // piece by piece (total: all it will hand out), and returns that total.
    template <typename Append> std::size_t get(std::size_t maxLength, Append append);

    // Emptied blocks kept to take the next bytes, so that a stream does not allocate (and fault in) a new
    // block for each one: at most two, of at most 1 MiB each.
    static constexpr std::size_t maxSpares = 2;
    static constexpr std::size_t maxSpareSize = 1024 * 1024;

    mutable std::mutex mutex_;
    std::condition_variable condition_;
    std::deque<Bytes> chunks_; // never holds an empty block
    std::vector<Bytes> spares_;
    std::size_t headOffset_ = 0;
    std::size_t queued_ = 0;
    bool isFinished_ = false;
    std::optional<TransferError> failure_;
};

} // namespace corvane
