#pragma once

// What the preview model's tests share: a file service that counts the reads it is asked to open (and can
// hold one open until the test lets it go), the cache folder's contents, and digests by sha256sum.

#include "Corvane/Preview/PreviewModel.h"
#include "tests/support/CommandOutput.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <latch>
#include <memory>
#include <set>
#include <string>

namespace corvane::test {

// Reads through `inner`, running `beforeRead` on the worker before each read.
class HookedReader final : public ByteReader {
public:
    HookedReader(std::unique_ptr<ByteReader> inner, std::function<void()> beforeRead)
        : inner_(std::move(inner)), beforeRead_(std::move(beforeRead))
    {}
    Bytes read(std::size_t maxLength, std::stop_token stop) override
    {
        if (beforeRead_)
            beforeRead_();
        return inner_->read(maxLength, stop);
    }
    void close() noexcept override { inner_->close(); }

private:
    std::unique_ptr<ByteReader> inner_;
    std::function<void()> beforeRead_;
};

class CountingService final : public FileService {
public:
    explicit CountingService(std::shared_ptr<FileService> inner) : inner_(std::move(inner)) {}

    Capabilities capabilities() const override { return inner_->capabilities(); }
    std::vector<RemoteEntry> listDirectory(const std::string &path, std::stop_token stop) override
    {
        return inner_->listDirectory(path, stop);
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
    std::unique_ptr<ByteReader> openReader(const std::string &path, std::int64_t offset,
                                           std::stop_token stop) override
    {
        ++readers;
        return std::make_unique<HookedReader>(inner_->openReader(path, offset, stop), beforeRead);
    }

    std::atomic<int> readers = 0;
    // Runs on the worker before each read (a test holds a download there, its temporary file made). Set
    // before use.
    std::function<void()> beforeRead;

private:
    std::shared_ptr<FileService> inner_;
};

// A CountingService over `inner` whose first read, once begun (`reading`), waits until `release` is counted
// down: a download held while a newer one runs.
struct FirstReadHeld {
    explicit FirstReadHeld(std::shared_ptr<FileService> inner)
        : service(std::make_shared<CountingService>(std::move(inner)))
    {
        service->beforeRead = [this, first = std::make_shared<std::atomic<bool>>(true)] {
            if (first->exchange(false)) {
                reading.count_down();
                release.wait();
            }
        };
    }

    std::shared_ptr<CountingService> service;
    std::latch reading{1};
    std::latch release{1};
};

// The names in the cache folder, hidden ones included.
inline std::set<std::string> namesIn(const std::filesystem::path &folder)
{
    std::set<std::string> names;
    for (const auto &item : std::filesystem::directory_iterator(folder))
        names.insert(item.path().filename().string());
    return names;
}

// The SHA-256 of the file as sha256sum prints it.
inline std::string sha256sum(const std::filesystem::path &path)
{
    return runCommand({"sha256sum", path.string()}).standardOutput.substr(0, 64);
}

} // namespace corvane::test
