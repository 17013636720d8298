#include "SFTPAdapter/WriteBehind.h"

#include "TransferCore/ThreadName.h"
#include "TransferCore/TransferError.h"

#include <utility>

namespace corvane {

WriteBehind::WriteBehind(std::size_t byteLimit, std::function<void(Bytes, std::stop_token)> sendOne)
    : handOver_(byteLimit)
{
    thread_ = std::thread([this, sendOne = std::move(sendOne)] {
        setCurrentThreadName("write-behind");
        try {
            for (Bytes chunk = handOver_.take({}); !chunk.empty(); chunk = handOver_.take({})) {
                throwIfStopRequested(cancel_.get_token()); // no send starts once the caller stopped
                sendOne(std::move(chunk), cancel_.get_token());
            }
        } catch (...) {
            failure_ = std::current_exception();
            handOver_.stop();
        }
    });
}

void WriteBehind::give(Bytes chunk, const std::stop_token &stop)
{
    forwarding_.follow(stop);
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
    forwarding_.follow(stop);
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
    // What waits is sent, unless the caller stopped: then it is dropped (it was never made durable).
    if (cancel_.stop_requested())
        handOver_.stop();
    else
        handOver_.close();
    if (thread_.joinable())
        thread_.join();
}

} // namespace corvane
