/*
 * Records the time of each directory listing before passing the request on to the local disk. One
 * mutex guards the times, so listings and queries may come from different threads.
 */
#pragma once

#include "tests/support/LocalDiskPassThrough.h"

#include <chrono>
#include <mutex>
#include <vector>

namespace corvane::test {

// This computer's disk, counting every listing it gives (lenient, strict and those of a tree walk).
class CountingDisk final : public LocalDiskPassThrough {
public:
    using Clock = std::chrono::steady_clock;

    std::vector<RemoteEntry> listDirectory(const std::string &path, std::stop_token stop) override
    {
        // Noted before the call, so a listing that throws is counted too.
        noteListing();
        return LocalDiskPassThrough::listDirectory(path, stop);
    }
    ListingResult listDirectoryLenient(const std::string &path, std::stop_token stop) override
    {
        noteListing();
        return LocalDiskPassThrough::listDirectoryLenient(path, stop);
    }
    std::size_t count() const
    {
        std::lock_guard lock(mutex_);
        return times_.size();
    }
    Clock::time_point firstListing() const
    {
        // Needs at least one listing, so check count() first. The clock is read under the lock,
        // which makes the front entry the earliest.
        std::lock_guard lock(mutex_);
        return times_.front();
    }

private:
    void noteListing()
    {
        std::lock_guard lock(mutex_);
        times_.push_back(Clock::now());
    }
    mutable std::mutex mutex_;
    std::vector<Clock::time_point> times_;
};

} // namespace corvane::test
