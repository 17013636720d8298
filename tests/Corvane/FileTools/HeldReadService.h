#pragma once

// The local disk as a file service, except that it can hold the opening of chosen files:
// such an open waits, whatever its stop says, until the test releases it. Its readers never observe a stop
// either, so a test sees exactly where the code under test checks for one. Listings come sorted by name, so
// that a test knows the order in which a walk meets the files. Calls arrive on the background
// helper's threads; the test holds and releases from the GUI thread.

#include "tests/support/LocalDiskPassThrough.h"

#include <QTest>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace corvane::test {

class HeldReadService final : public LocalDiskPassThrough {
public:
    ~HeldReadService() override { releaseAll(); }

    std::vector<RemoteEntry> listDirectory(const std::string &path, std::stop_token stop) override
    {
        std::vector<RemoteEntry> entries = LocalDiskPassThrough::listDirectory(path, stop);
        std::ranges::sort(entries, {}, &RemoteEntry::name);
        return entries;
    }

    std::unique_ptr<ByteReader> openReader(const std::string &path, std::int64_t offset,
                                           std::stop_token) override
    {
        {
            std::unique_lock lock(mutex_);
            if (held_.contains(path)) {
                ++waiting_;
                changed_.wait(lock, [&] { return !held_.contains(path); });
                --waiting_;
            }
        }
        return std::make_unique<Unstoppable>(LocalDiskPassThrough::openReader(path, offset, {}));
    }

    // Opens of `path` from now on wait for release(path).
    void hold(const std::string &path)
    {
        std::lock_guard lock(mutex_);
        held_.insert(path);
    }
    void release(const std::string &path)
    {
        std::lock_guard lock(mutex_);
        held_.erase(path);
        changed_.notify_all();
    }
    void releaseAll()
    {
        std::lock_guard lock(mutex_);
        held_.clear();
        changed_.notify_all();
    }
    // Waits (turning the event loop) until an open is held; false after five seconds.
    bool awaitHeld()
    {
        return QTest::qWaitFor(
            [&] {
                std::lock_guard lock(mutex_);
                return waiting_ > 0;
            },
            5000);
    }

private:
    class Unstoppable final : public ByteReader {
    public:
        explicit Unstoppable(std::unique_ptr<ByteReader> inner) : inner_(std::move(inner)) {}
        Bytes read(std::size_t maxLength, std::stop_token) override { return inner_->read(maxLength, {}); }
        void close() noexcept override { inner_->close(); }

    private:
        std::unique_ptr<ByteReader> inner_;
    };

    std::mutex mutex_;
    std::condition_variable changed_;
    std::set<std::string> held_;
    int waiting_ = 0;
};

} // namespace corvane::test
