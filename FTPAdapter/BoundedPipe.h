#pragma once

// The byte pipe between an FTP transfer thread, where libcurl calls back with each block of a file, and the
// reader's or writer's caller. It bounds the bytes in flight: a producer waits while 4 MiB or more are
// queued, and then appends its bytes whole, so the pipe holds at most 4 MiB minus one byte plus one put. It
// also carries the end of the stream and the first failure; queued bytes always reach the consumer before
// the failure does. One producer and one consumer at a time; every member is safe from any thread.
//
// Each byte is copied once on its way through: puts fill blocks of up to 1 MiB (a caller's usual read),
// and a consumer that asks for at least a whole block takes the block itself, not a copy. Emptied blocks
// (of a consumer that copies out) are kept for reuse, two at most.
//
// Each side wakes the other only when that one waits and there is enough for it: on a fast stream libcurl
// hands over many small pieces per block, and a consumer woken for each of them took the pieces one by one,
// the two threads trading the lock and a wake-up per piece. So once a stream has passed its first block, a
// consumer that finds less than it asked for (up to a block) waits up to `gatherTime` for more; a small
// file, and the start of every file, goes through at once.

#include "TransferCore/ByteReader.h"
#include "TransferCore/TransferError.h"

#include <chrono>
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
    // The room a new block is made with: puts fill it before another block is begun.
    static constexpr std::size_t blockSize = 1024 * 1024;
    // How long a consumer waits for a fuller take, past the start of a stream.
    static constexpr std::chrono::milliseconds gatherTime{10};

    enum class PutResult {
        accepted,
        refused, // the pipe was finished before room came free; nothing was appended
    };

    // Producer. Blocks while `capacity` or more bytes are queued and the pipe is not finished; then appends
    // `bytes` whole (empty bytes append nothing) or, when finished, refuses them.
    PutResult put(std::span<const std::uint8_t> bytes);

    // Consumer. Blocks while nothing is queued and the pipe is not finished (past a stream's first block,
    // up to `gatherTime` longer while less than `maxLength` and less than a block are queued); then takes up
    // to `maxLength` bytes into `destination` and returns how many. 0 means finished and drained (look at
    // failure()).
    std::size_t get(std::uint8_t *destination, std::size_t maxLength);

    // Consumer, as get above, into new bytes: the first queued block itself when it is whole and no longer
    // than `maxLength`, else a copy.
    Bytes get(std::size_t maxLength);

    // Ends the stream: no more bytes are accepted and every waiter wakes. The first error given is kept;
    // later calls only add an error when none is stored. Any number of calls, from any thread.
    void finish(std::optional<TransferError> error = std::nullopt);

    // The stored failure, if any.
    std::optional<TransferError> failure() const;

    // Bytes queued and not yet taken.
    std::size_t queued() const;

private:
    // Consumer: waits as get says for up to `maxLength` bytes.
    void waitForBytes(std::unique_lock<std::mutex> &lock, std::size_t maxLength);
    // Consumer, under the lock: hands up to `maxLength` queued bytes to `append(data, size, total)` piece by
    // piece (total: all it will hand out), and returns that total.
    template <typename Append> std::size_t take(std::size_t maxLength, Append append);

    // Emptied blocks kept to take the next bytes, so that a stream does not allocate (and fault in) a new
    // block for each one: at most two, of at most 1 MiB each.
    static constexpr std::size_t maxSpares = 2;
    static constexpr std::size_t maxSpareSize = blockSize;

    // Producer, under the lock: a block with room for `size` more bytes at the end of the queue.
    Bytes &blockWithRoom(std::size_t size);

    mutable std::mutex mutex_;
    std::condition_variable bytesCame_; // the consumer waits on it
    std::condition_variable roomCame_;  // the producer waits on it
    std::deque<Bytes> chunks_;          // never holds an empty block
    std::vector<Bytes> spares_;
    std::size_t headOffset_ = 0;
    std::size_t queued_ = 0;
    std::size_t received_ = 0; // every byte put, for the start of a stream
    std::size_t wanted_ = 0;   // while the consumer waits: the bytes that wake it
    bool producerWaits_ = false;
    bool isFinished_ = false;
    std::optional<TransferError> failure_;
};

} // namespace corvane
