#pragma once

// The bounded hand-over between the thread that talks to the server and the thread that reads or writes the
// local side of a transfer: chunks move through it in order (the buffers themselves, never a copy), up to a
// limit of bytes held, so that each side works while the other does. One thread gives, one takes.
//
// The giver ends the stream with close(), or with fail(error): the taker gets every chunk given before, then
// the end (an empty chunk) or that error. Either side may stop the stream at any time (stop()): from then on
// give() returns false and take() the end at once, also one blocked in it, and what waits is dropped.

#include "TransferCore/ByteReader.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <stop_token>

namespace corvane {

class ChunkHandOver {
public:
    // At most `byteLimit` bytes wait at a time; a single chunk larger than that still passes, alone.
    explicit ChunkHandOver(std::size_t byteLimit) : byteLimit_(byteLimit) {}

    ChunkHandOver(const ChunkHandOver &) = delete;
    ChunkHandOver &operator=(const ChunkHandOver &) = delete;

    // Giver. Blocks while the waiting chunks hold the limit or more. Returns false, dropping `chunk`, once
    // the taker stopped the hand-over (or the giver closed it). An empty chunk is not given. A stop
    // requested on `stop` while it waits throws TransferError::cancelled() (the chunk is not given).
    bool give(Bytes chunk, const std::stop_token &stop = {});

    // Giver. No chunk follows: the taker sees the end after the ones waiting. Later calls change nothing.
    void close();

    // Giver. No chunk follows: the taker gets `error` after the ones waiting. Nothing after a close.
    void fail(std::exception_ptr error);

    // Taker. Blocks until a chunk waits and returns it; returns an empty chunk at the end and rethrows the
    // giver's error in its place. A stop requested on `stop` while it waits throws TransferError::cancelled()
    // (the chunks stay). Repeats the end or the error when called again. Once the hand-over is stopped it
    // returns the end at once, dropping what waits.
    Bytes take(const std::stop_token &stop);

    // Giver. Blocks until the taker has taken every chunk given and waits in take() for the next (it is done
    // with the last one), or has stopped the hand-over. A stop requested on `stop` meanwhile throws
    // TransferError::cancelled().
    void waitUntilIdle(const std::stop_token &stop);

    // Either side. Ends the stream at once: a give() blocked or later returns false, a take() the end
    // (what waits is dropped). Wakes both sides.
    void stop();

    // Whether the taker stopped the hand-over. Any thread.
    bool stopped() const;

    // The bytes waiting. Any thread.
    std::size_t waitingBytes() const;

private:
    const std::size_t byteLimit_;
    mutable std::mutex lock_;
    std::condition_variable_any changed_;
    std::deque<Bytes> chunks_;
    std::size_t bytes_ = 0;
    bool closed_ = false;
    bool stopped_ = false;
    bool takerWaits_ = false; // the taker waits in take() with nothing to take
    std::exception_ptr failure_;
};

} // namespace corvane
