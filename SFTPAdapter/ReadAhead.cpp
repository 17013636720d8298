/*
 * Runs a read function on its own thread and passes its chunks to a reader through handOver_,
 * which also carries the end and a failure across. An empty chunk closes the hand-over and an
 * exception fails it. What is left of a chunk larger than the caller asked for waits in rest_,
 * which only the taking side touches.
 */
#include "SFTPAdapter/ReadAhead.h"

#include "TransferCore/ThreadName.h"

#include <algorithm>
#include <utility>

namespace corvane {

ReadAhead::ReadAhead(std::size_t byteLimit, std::function<Bytes(std::stop_token)> readOnce)
    : handOver_(byteLimit)
{
    thread_ = std::thread([this, readOnce = std::move(readOnce)] {
        setCurrentThreadName("read-ahead");
        try {
            for (;;) {
                Bytes chunk = readOnce(cancel_.get_token());
                if (chunk.empty()) {
                    handOver_.close();
                    return;
                }
                if (!handOver_.give(std::move(chunk)))
                    return;
            }
        } catch (...) {
            handOver_.fail(std::current_exception());
        }
    });
}

Bytes ReadAhead::take(std::size_t maxLength, const std::stop_token &stop)
{
    if (maxLength == 0)
        return {};
    if (restStart_ == rest_.size()) {
        Bytes chunk;
        try {
            chunk = handOver_.take(stop);
        } catch (...) {
            if (stop.stop_requested())
                cancel();
            throw;
        }
        if (chunk.size() <= maxLength)
            return chunk;
        rest_ = std::move(chunk);
        restStart_ = 0;
    }
    // A 10-byte chunk taken 4 bytes at a time comes out as 4, 4 and 2 before the hand-over is
    // asked again.
    const std::size_t length = std::min(maxLength, rest_.size() - restStart_);
    const auto start = rest_.begin() + static_cast<std::ptrdiff_t>(restStart_);
    Bytes part(start, start + static_cast<std::ptrdiff_t>(length));
    restStart_ += length;
    return part;
}

void ReadAhead::finish() noexcept
{
    // Stopped before the join, or a thread waiting there for room would never end.
    handOver_.stop();
    if (thread_.joinable())
        thread_.join();
}

} // namespace corvane
