#include "FTPAdapter/FTPConnectionPool.h"

#include "FTPAdapter/FTPErrors.h"
#include "TransferCore/TransferError.h"

#include <algorithm>
#include <iterator>

namespace corvane {

FTPConnectionPool::Lease::Lease(FTPConnectionPool &pool, Use use, CurlRequestHandle handle)
    : pool_(&pool), use_(use), handle_(std::move(handle))
{}

FTPConnectionPool::Lease::~Lease()
{
    if (!handle_)
        return;
    // The request's options go: its callbacks' data (the transfer's pipe and cancel flag) goes with the
    // transfer, and cleaning up a handle reports progress while it signs off.
    curl_easy_reset(handle_.get());
    if (keeps_) {
        pool_->takeBack(use_, std::move(handle_));
        return;
    }
    handle_ = CurlRequestHandle(); // closed before another may be made in its place
    pool_->giveUp(use_);
}

FTPConnectionPool::Lease FTPConnectionPool::lend(Use use, const CancelFlag &cancel)
{
    CurlRequestHandle handle;
    std::vector<Idle> stale;
    const auto sameUse = [use](const Idle &idle) { return idle.use == use; };
    std::size_t &lent = lent_[static_cast<std::size_t>(use)];
    {
        std::unique_lock lock(mutex_);
        // The flag has no way to wake the wait: it is looked at every tenth of a second.
        while (lent >= handleLimit && std::none_of(idle_.begin(), idle_.end(), sameUse)) {
            if (cancel.isRaised())
                throw TransferError::cancelled();
            returned_.wait_for(lock, std::chrono::milliseconds(100));
        }
        stale = expired(Clock::now());
        const auto newest = std::find_if(idle_.rbegin(), idle_.rend(), sameUse);
        if (newest != idle_.rend()) {
            handle = std::move(newest->handle);
            idle_.erase(std::next(newest).base());
        }
        ++lent;
    }
    stale.clear(); // cleaned up here, outside the lock
    if (!handle)
        handle = CurlRequestHandle::make();
    if (!handle) {
        giveUp(use);
        throw ftpCouldNotStart();
    }
    return Lease(*this, use, std::move(handle));
}

std::size_t FTPConnectionPool::idleCount() const
{
    std::lock_guard lock(mutex_);
    return idle_.size();
}

void FTPConnectionPool::takeBack(Use use, CurlRequestHandle handle)
{
    std::vector<Idle> stale;
    {
        std::lock_guard lock(mutex_);
        const Clock::time_point now = Clock::now();
        stale = expired(now);
        idle_.push_back({use, std::move(handle), now});
        --lent_[static_cast<std::size_t>(use)];
    }
    returned_.notify_all();
}

void FTPConnectionPool::giveUp(Use use)
{
    {
        std::lock_guard lock(mutex_);
        --lent_[static_cast<std::size_t>(use)];
    }
    returned_.notify_all();
}

std::vector<FTPConnectionPool::Idle> FTPConnectionPool::expired(Clock::time_point now)
{
    const auto fresh = std::find_if(idle_.begin(), idle_.end(),
                                    [now](const Idle &idle) { return now - idle.since < idleLimit; });
    std::vector<Idle> stale(std::make_move_iterator(idle_.begin()), std::make_move_iterator(fresh));
    idle_.erase(idle_.begin(), fresh);
    return stale;
}

} // namespace corvane
