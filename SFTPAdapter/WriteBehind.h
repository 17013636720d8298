#pragma once

// A file's writing run behind its writer on a thread of its own: the writer hands its chunks over
// (ChunkHandOver, up to a few MiB waiting) and goes on reading the next ones where they come from, while the
// thread passes them to the server's side one after the other. The first failure of the send function stops
// the thread; the writer gets it at its next call.

#include "SFTPAdapter/ChunkHandOver.h"

#include <exception>
#include <functional>
#include <mutex>
#include <span>
#include <stop_token>
#include <thread>
#include <vector>

namespace corvane {

class WriteBehind {
public:
    // Runs `sendOne` on a new thread for every chunk handed over, in order. Its stop token is requested by
    // cancel(). At most `byteLimit` bytes wait.
    WriteBehind(std::size_t byteLimit, std::function<void(const Bytes &, std::stop_token)> sendOne);

    // finish().
    ~WriteBehind() { finish(); }

    WriteBehind(const WriteBehind &) = delete;
    WriteBehind &operator=(const WriteBehind &) = delete;

    // Blocks while the chunks waiting hold the limit. Hands a copy of `bytes` over, in a buffer of an
    // earlier chunk that was sent where there is one (so a transfer allocates no memory per chunk, which
    // for chunks this large would map and unmap fresh pages every time); throws the first failure of the
    // send function instead once there was one. A stop requested on `stop` while it waits also stops the
    // send under way (cancel) and throws TransferError::cancelled(); one that comes while the caller is
    // elsewhere stops nothing here (a paused transfer keeps its connection).
    void give(std::span<const std::uint8_t> bytes, const std::stop_token &stop);

    // Blocks until every chunk handed over was sent, then throws the first failure if there was one. A stop
    // on `stop` meanwhile cancels as give does.
    void settle(const std::stop_token &stop);

    // Whether a send failed (the thread has ended). Does not block.
    bool failed() const { return handOver_.stopped(); }

    // Requests the send function's stop token. Does not block.
    void cancel() { cancel_.request_stop(); }

    // Sends what waits (unless a send failed or was cancelled: then it is dropped) and joins the thread.
    // Blocks that long. Later calls do nothing.
    void finish() noexcept;

private:
    // Rethrows the first failure, if any. After the hand-over was seen stopped.
    void throwFailure() const;

    ChunkHandOver handOver_;
    std::stop_source cancel_;
    std::exception_ptr failure_; // set by the thread before it stops the hand-over
    std::mutex spareLock_;
    std::vector<Bytes> spare_; // buffers of chunks sent, for the next ones
    std::thread thread_;       // last: started once the rest is in place
};

} // namespace corvane
