#pragma once

// A file service whose listings and free-space answers wait until the test completes them, in any order,
// so that a test decides when and in which order a pane's background results arrive. Every other operation
// fails as unsupported. Calls arrive on the background helper's threads; the test completes them from the
// GUI thread.

#include "TransferCore/FileService.h"

#include <QTest>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace corvane::test {

class HeldListingService final : public FileService {
public:
    using Answer = std::variant<ListingResult, TransferError>;

    ~HeldListingService() override { releaseEverything(); }

    Capabilities capabilities() const override { return {}; }

    ListingResult listDirectoryLenient(const std::string &path, std::stop_token) override
    {
        std::unique_lock lock(mutex_);
        const std::size_t index = listings_.size();
        listings_.push_back({path, std::nullopt});
        if (released_)
            listings_.back().answer = TransferError::cancelled();
        changed_.wait(lock, [&] { return listings_[index].answer.has_value(); });
        const Answer answer = *listings_[index].answer;
        lock.unlock();
        if (const auto *error = std::get_if<TransferError>(&answer))
            throw *error;
        return std::get<ListingResult>(answer);
    }

    std::optional<std::int64_t> freeSpace(const std::string &path, std::stop_token) override
    {
        std::unique_lock lock(mutex_);
        const std::size_t index = freeSpaces_.size();
        freeSpaces_.push_back({path, std::nullopt});
        if (released_)
            freeSpaces_.back().answer.emplace();
        changed_.wait(lock, [&] { return freeSpaces_[index].answer.has_value(); });
        return *freeSpaces_[index].answer;
    }

    // Waits (turning the event loop) until `count` listings have been asked for; false after five seconds.
    bool awaitListings(std::size_t count)
    {
        return QTest::qWaitFor([&] { return listingCount() >= count; }, 5000);
    }
    bool awaitFreeSpaces(std::size_t count)
    {
        return QTest::qWaitFor([&] { return freeSpaceCount() >= count; }, 5000);
    }

    std::size_t listingCount()
    {
        std::lock_guard lock(mutex_);
        return listings_.size();
    }
    std::size_t freeSpaceCount()
    {
        std::lock_guard lock(mutex_);
        return freeSpaces_.size();
    }
    std::string listedPath(std::size_t index)
    {
        std::lock_guard lock(mutex_);
        return listings_.at(index).path;
    }

    // Lets the first unanswered listing of `path` return `answer` (calls may arrive in any order).
    void answerListingOf(const std::string &path, Answer answer)
    {
        std::lock_guard lock(mutex_);
        for (auto &listing : listings_) {
            if (listing.path == path && !listing.answer) {
                listing.answer = std::move(answer);
                break;
            }
        }
        changed_.notify_all();
    }
    void answerFreeSpaceOf(const std::string &path, std::optional<std::int64_t> bytes)
    {
        std::lock_guard lock(mutex_);
        for (auto &space : freeSpaces_) {
            if (space.path == path && !space.answer) {
                space.answer.emplace(bytes);
                break;
            }
        }
        changed_.notify_all();
    }

    // Lets listing number `index` (0 = the first to arrive) return `answer`.
    void answerListing(std::size_t index, Answer answer)
    {
        std::lock_guard lock(mutex_);
        listings_.at(index).answer = std::move(answer);
        changed_.notify_all();
    }
    void answerFreeSpace(std::size_t index, std::optional<std::int64_t> bytes)
    {
        std::lock_guard lock(mutex_);
        freeSpaces_.at(index).answer.emplace(bytes);
        changed_.notify_all();
    }

    // Lets every listing still waiting return `answer`.
    void answerPendingListings(const Answer &answer)
    {
        std::lock_guard lock(mutex_);
        for (auto &listing : listings_) {
            if (!listing.answer)
                listing.answer = answer;
        }
        changed_.notify_all();
    }

    // Lets every call still waiting return (listings fail), and every later one at once, so that no pool
    // thread stays blocked (a call still queued when a test ends, say after a failed assertion).
    void releaseEverything()
    {
        std::lock_guard lock(mutex_);
        released_ = true;
        for (auto &listing : listings_) {
            if (!listing.answer)
                listing.answer = TransferError::cancelled();
        }
        for (auto &space : freeSpaces_) {
            if (!space.answer)
                space.answer.emplace();
        }
        changed_.notify_all();
    }

    std::vector<RemoteEntry> listDirectory(const std::string &path, std::stop_token stop) override
    {
        return listDirectoryLenient(path, stop).entries;
    }
    RemoteEntry stat(const std::string &, std::stop_token) override
    {
        throw TransferError::unsupported("stat");
    }
    void makeDirectory(const std::string &, std::stop_token) override
    {
        throw TransferError::unsupported("mkdir");
    }
    void remove(const std::string &, std::stop_token) override { throw TransferError::unsupported("delete"); }
    void rename(const std::string &, const std::string &, std::stop_token) override
    {
        throw TransferError::unsupported("rename");
    }

private:
    template <typename Value> struct Call {
        std::string path;
        std::optional<Value> answer;
    };

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Call<Answer>> listings_;
    std::vector<Call<std::optional<std::int64_t>>> freeSpaces_;
    bool released_ = false;
};

} // namespace corvane::test
