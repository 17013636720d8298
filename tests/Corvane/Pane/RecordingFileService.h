#pragma once

// A file service that hands every call to another one and records the folders it was asked to list. A test
// can hold the listings of chosen folders: such a listing asks the inner service first and then waits, with
// its answer ready, until the test releases it, so the test decides when it comes back and can see whether
// its stop was requested meanwhile. Calls arrive on the background helper's threads; the test holds and
// releases from the GUI thread.

#include "TransferCore/FileService.h"

#include <QTest>

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace corvane::test {

class RecordingFileService final : public FileService {
public:
    explicit RecordingFileService(std::shared_ptr<FileService> inner) : inner_(std::move(inner)) {}
    ~RecordingFileService() override { releaseAll(); }

    Capabilities capabilities() const override { return inner_->capabilities(); }

    std::vector<RemoteEntry> listDirectory(const std::string &path, std::stop_token stop) override
    {
        std::vector<RemoteEntry> entries;
        std::exception_ptr failure;
        try {
            entries = inner_->listDirectory(path, stop);
        } catch (...) {
            failure = std::current_exception();
        }
        {
            std::unique_lock lock(mutex_);
            listed_.push_back(path);
            changed_.wait(lock, [&] { return !held_.contains(path); });
            if (stop.stop_requested())
                stoppedWhileHeld_.push_back(path);
        }
        if (failure)
            std::rethrow_exception(failure);
        return entries;
    }
    ListingResult listDirectoryLenient(const std::string &path, std::stop_token stop) override
    {
        return inner_->listDirectoryLenient(path, stop);
    }
    RemoteEntry stat(const std::string &path, std::stop_token stop) override
    {
        return inner_->stat(path, stop);
    }
    void makeDirectory(const std::string &path, std::stop_token stop) override
    {
        inner_->makeDirectory(path, stop);
    }
    void remove(const std::string &path, std::stop_token stop) override { inner_->remove(path, stop); }
    void rename(const std::string &from, const std::string &to, std::stop_token stop) override
    {
        inner_->rename(from, to, stop);
    }

    // Listings of `path` from now on wait for release(path).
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

    // How often `path` was listed (a held listing counts once it has its answer).
    std::size_t listingsOf(const std::string &path)
    {
        std::lock_guard lock(mutex_);
        return static_cast<std::size_t>(std::count(listed_.begin(), listed_.end(), path));
    }
    std::size_t listingCount()
    {
        std::lock_guard lock(mutex_);
        return listed_.size();
    }
    // Waits (turning the event loop) until `path` has been listed `count` times; false after five seconds.
    bool awaitListingsOf(const std::string &path, std::size_t count)
    {
        return QTest::qWaitFor([&] { return listingsOf(path) >= count; }, 5000);
    }
    // Whether a held listing of `path` had its stop requested by the time it was released.
    bool wasStoppedWhileHeld(const std::string &path)
    {
        std::lock_guard lock(mutex_);
        return std::find(stoppedWhileHeld_.begin(), stoppedWhileHeld_.end(), path) != stoppedWhileHeld_.end();
    }

private:
    std::shared_ptr<FileService> inner_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::set<std::string> held_;
    std::vector<std::string> listed_;
    std::vector<std::string> stoppedWhileHeld_;
};

} // namespace corvane::test
