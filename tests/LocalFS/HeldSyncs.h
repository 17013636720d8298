#pragma once

// A sync for the shared-sync tests that holds every call until the test lets it go, records what each call
// was asked to cover, and fails the calls it is told to.

#include "TransferCore/TransferError.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace corvane::test {

class HeldSyncs {
public:
    // The sync itself: call it from the function under test with what it covers ("/t", "3 files").
    void hold(const std::string &covering)
    {
        std::unique_lock lock(mutex_);
        const int number = ++started_;
        covering_.push_back(covering);
        changed_.notify_all();
        changed_.wait(lock, [&] { return released_ >= number; });
        if (failing_.contains(number))
            throw TransferError(TransferErrorCategory::localFilesystem, std::nullopt,
                                "sync " + std::to_string(number) + " of " + covering + " failed");
    }

    void fail(int number)
    {
        std::lock_guard lock(mutex_);
        failing_.insert(number);
    }
    void waitUntilStarted(int number)
    {
        std::unique_lock lock(mutex_);
        ASSERT_TRUE(changed_.wait_for(lock, std::chrono::seconds(60), [&] { return started_ >= number; }));
    }
    // Lets every sync up to `number` return.
    void release(int number)
    {
        std::lock_guard lock(mutex_);
        released_ = number;
        changed_.notify_all();
    }
    int started()
    {
        std::lock_guard lock(mutex_);
        return started_;
    }
    // What each sync so far was asked to cover, in the order they began.
    std::vector<std::string> covering()
    {
        std::lock_guard lock(mutex_);
        return covering_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int started_ = 0;
    int released_ = 0;
    std::set<int> failing_;
    std::vector<std::string> covering_;
};

// Waits (bounded) until `waiting()` reaches `count`.
template <typename Waiting> void waitForWaiters(Waiting waiting, int count)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (waiting() < count && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(waiting(), count);
}

// "synced", or the message of the TransferError the call ended with.
inline std::string syncOutcome(std::future<void> &call)
{
    try {
        call.get();
        return "synced";
    } catch (const TransferError &error) {
        return error.message();
    }
}

} // namespace corvane::test
