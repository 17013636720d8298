#include "SFTPAdapter/WriteBehind.h"

#include "TransferCore/ThreadName.h"
#include "TransferCore/TransferError.h"

#include <utility>

namespace corvane {

namespace {

// Buffers kept for later chunks: what the hand-over holds, the one being sent and the one being filled.
constexpr std::size_t spareLimit = 8;

} // namespace

WriteBehind::WriteBehind(std::size_t byteLimit, std::function<void(const Bytes &, std::stop_token)> sendOne)
    : handOver_(byteLimit)
{
    thread_ = std::thread([this, sendOne = std::move(sendOne)] {
        setCurrentThreadName("write-behind");
        try {
            for (Bytes chunk = handOver_.take({}); !chunk.empty(); chunk = handOver_.take({})) {
                throwIfStopRequested(cancel_.get_token()); // no send starts once cancelled
                sendOne(chunk, cancel_.get_token());
                const std::lock_guard guard(spareLock_);
                if (spare_.size() < spareLimit)
                    spare_.push_back(std::move(chunk));
            }
        } catch (...) {
            failure_ = std::current_exception();
            handOver_.stop();
        }
    });
}

void WriteBehind::give(std::span<const std::uint8_t> bytes, const std::stop_token &stop)
{
    Bytes chunk;
    {
        const std::lock_guard guard(spareLock_);
        if (!spare_.empty()) {
            chunk = std::move(spare_.back());
            spare_.pop_back();
        }
    }
    chunk.assign(bytes.begin(), bytes.end());
    try {
        if (handOver_.give(std::move(chunk), stop))
            return;
    } catch (...) {
        if (stop.stop_requested())
            cancel();
        throw;
    }
    throwFailure();
}

void WriteBehind::settle(const std::stop_token &stop)
{
    try {
        handOver_.waitUntilIdle(stop);
    } catch (...) {
        if (stop.stop_requested())
            cancel();
        throw;
    }
    if (handOver_.stopped())
        throwFailure();
}

void WriteBehind::throwFailure() const
{
    if (failure_)
        std::rethrow_exception(failure_);
    throw TransferError::cancelled();
}

void WriteBehind::finish() noexcept
{
    // What waits is sent, unless the sending was cancelled: then it is dropped (it was never made durable).
    if (cancel_.stop_requested())
        handOver_.stop();
    else
        handOver_.close();
    if (thread_.joinable())
        thread_.join();
}

} // namespace corvane
