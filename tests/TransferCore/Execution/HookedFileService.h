#pragma once

// A file service in front of a real one (the local disk unless told otherwise) that lets a test act at the
// moment it chooses: before and after every call, and around every read, write, sync and finish of the
// readers and writers it hands out. A hook may change files for real (modify the source after the first
// chunk, create the target before the move into place) or throw to make a call fail. Every call is recorded
// as "<call> <path>" ("openReader <path> @<offset>" for the openings), in the order made.

#include "LocalFS/LocalFileService.h"
#include "TransferCore/DurableNames.h"
#include "TransferCore/FileService.h"
#include "tests/TransferCore/Execution/CallLog.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::test {

class HookedFileService final : public FileService, public DurableNames {
    // Records the call, runs `before`, the call itself and `after`.
    template <class Call> auto hooked(std::string_view name, const std::string &path, Call &&call)
    {
        return hookedAs(std::string(name) + " " + path, name, path, std::forward<Call>(call));
    }

    template <class Call>
    auto hooked(std::string_view name, const std::string &path, std::int64_t offset, Call &&call)
    {
        return hookedAs(std::string(name) + " " + path + " @" + std::to_string(offset), name, path,
                        std::forward<Call>(call));
    }

    template <class Call>
    auto hookedAs(std::string record, std::string_view name, const std::string &path, Call &&call)
    {
        calls.add(std::move(record));
        if (before)
            before(name, path);
        if constexpr (std::is_void_v<decltype(call())>) {
            call();
            if (after)
                after(name, path);
        } else {
            auto result = call();
            if (after)
                after(name, path);
            return result;
        }
    }

public:
    using Hook = std::function<void(std::string_view call, const std::string &path)>;

    explicit HookedFileService(std::shared_ptr<FileService> inner = std::make_shared<LocalFileService>())
        : inner_(std::move(inner))
    {}

    Hook before;                                   // before each call; may throw to fail it
    Hook after;                                    // after each call that succeeded; may throw
    std::optional<Capabilities> capabilitiesShown; // in place of the inner service's answer
    std::optional<bool> writersCanSync;            // in place of the writers' own answer
    std::optional<std::size_t> longestNameShown;   // in place of the inner service's name limit
    std::optional<bool> writtenSyncedTogether;     // in place of the inner service's syncsWrittenTogether
    std::function<void(RemoteEntry &)>
        statShows; // changes what stat reports (say, a server that omits sizes)
    std::function<void(std::vector<RemoteEntry> &)> listingShows; // changes a listing (say, its order)

    // Changes how many bytes each read asks of the real reader (say, a server that sends less at first).
    std::function<std::size_t(std::size_t asked)> readAsks;

    CallLog calls; // "<call> <path>", "openReader <path> @<offset>", ...
    // "close <path>" for each close of a reader handed out, on whichever thread closed it; shared with the
    // readers, which may be closed in the background after the service has gone.
    const std::shared_ptr<CallLog> closes = std::make_shared<CallLog>();

    Capabilities capabilities() const override
    {
        return capabilitiesShown ? *capabilitiesShown : inner_->capabilities();
    }
    std::vector<RemoteEntry> listDirectory(const std::string &path, std::stop_token stop) override
    {
        return hooked("listDirectory", path, [&] {
            std::vector<RemoteEntry> entries = inner_->listDirectory(path, stop);
            if (listingShows)
                listingShows(entries);
            return entries;
        });
    }
    RemoteEntry stat(const std::string &path, std::stop_token stop) override
    {
        return hooked("stat", path, [&] {
            RemoteEntry entry = inner_->stat(path, stop);
            if (statShows)
                statShows(entry);
            return entry;
        });
    }
    void makeDirectory(const std::string &path, std::stop_token stop) override
    {
        hooked("makeDirectory", path, [&] { inner_->makeDirectory(path, stop); });
    }
    void remove(const std::string &path, std::stop_token stop) override
    {
        hooked("remove", path, [&] { inner_->remove(path, stop); });
    }
    void rename(const std::string &from, const std::string &to, std::stop_token stop) override
    {
        hooked("rename", from, [&] { inner_->rename(from, to, stop); });
    }
    void setPermissions(std::uint16_t permissions, const std::string &path, std::stop_token stop) override
    {
        hooked("setPermissions", path, [&] { inner_->setPermissions(permissions, path, stop); });
    }
    void setModificationTime(Date date, const std::string &path, std::stop_token stop) override
    {
        hooked("setModificationTime", path, [&] { inner_->setModificationTime(date, path, stop); });
    }
    std::string checksum(const std::string &path, std::optional<std::int64_t> limit,
                         std::stop_token stop) override
    {
        return hooked("checksum", path, [&] { return inner_->checksum(path, limit, stop); });
    }
    std::size_t longestName(const std::string &folder, std::stop_token stop) override
    {
        return longestNameShown ? *longestNameShown : inner_->longestName(folder, stop);
    }
    void replaceAtomically(const std::string &finished, const std::string &replaced,
                           std::stop_token stop) override
    {
        hooked("replaceAtomically", finished, [&] { inner_->replaceAtomically(finished, replaced, stop); });
    }
    // Passed on to a service that offers it; nothing otherwise.
    void makeNameDurable(const std::string &path, std::stop_token stop) override
    {
        hooked("makeNameDurable", path, [&] {
            if (auto *names = dynamic_cast<DurableNames *>(inner_.get()))
                names->makeNameDurable(path, stop);
        });
    }
    bool syncsWrittenTogether(const std::string &path, std::stop_token stop) override
    {
        auto *names = dynamic_cast<DurableNames *>(inner_.get());
        return writtenSyncedTogether.value_or(names && names->syncsWrittenTogether(path, stop));
    }
    void makeWrittenDurable(std::span<const std::string> paths, std::stop_token stop) override
    {
        hooked("makeWrittenDurable", paths.empty() ? std::string() : paths.front(), [&] {
            if (auto *names = dynamic_cast<DurableNames *>(inner_.get()))
                names->makeWrittenDurable(paths, stop);
        });
    }
    std::unique_ptr<ByteReader> openReader(const std::string &path, std::int64_t offset,
                                           std::stop_token stop) override
    {
        auto reader =
            hooked("openReader", path, offset, [&] { return inner_->openReader(path, offset, stop); });
        return std::make_unique<Reader>(*this, path, std::move(reader));
    }
    std::unique_ptr<ByteWriter> openWriter(const std::string &path, std::int64_t offset,
                                           std::stop_token stop) override
    {
        auto writer =
            hooked("openWriter", path, offset, [&] { return inner_->openWriter(path, offset, stop); });
        return std::make_unique<Writer>(*this, path, std::move(writer));
    }
    std::unique_ptr<ByteWriter> openWriterWithSize(const std::string &path, std::int64_t offset,
                                                   std::optional<std::int64_t> size,
                                                   std::stop_token stop) override
    {
        auto writer = hooked("openWriterWithSize", path, offset,
                             [&] { return inner_->openWriterWithSize(path, offset, size, stop); });
        return std::make_unique<Writer>(*this, path, std::move(writer));
    }

private:
    class Reader final : public ByteReader {
    public:
        Reader(HookedFileService &owner, std::string path, std::unique_ptr<ByteReader> inner)
            : owner_(owner), path_(std::move(path)), inner_(std::move(inner)), closes_(owner.closes)
        {}
        Bytes read(std::size_t maxLength, std::stop_token stop) override
        {
            const std::size_t asked = owner_.readAsks ? owner_.readAsks(maxLength) : maxLength;
            return owner_.hooked("read", path_, [&] { return inner_->read(asked, stop); });
        }
        void close() noexcept override
        {
            closes_->add("close " + path_);
            inner_->close();
        }
        bool lookAtClose() override { return inner_->lookAtClose(); }
        std::optional<RemoteEntry> entryAfterClose() const override
        {
            std::optional<RemoteEntry> entry = inner_->entryAfterClose();
            if (entry && owner_.statShows)
                owner_.statShows(*entry);
            return entry;
        }

    private:
        HookedFileService &owner_;
        std::string path_;
        std::unique_ptr<ByteReader> inner_;
        std::shared_ptr<CallLog> closes_;
    };

    class Writer final : public ByteWriter {
    public:
        Writer(HookedFileService &owner, std::string path, std::unique_ptr<ByteWriter> inner)
            : owner_(owner), path_(std::move(path)), inner_(std::move(inner))
        {}
        void write(std::span<const std::uint8_t> bytes, std::stop_token stop) override
        {
            owner_.hooked("write", path_, [&] { inner_->write(bytes, stop); });
        }
        bool canSync() const override { return owner_.writersCanSync.value_or(inner_->canSync()); }
        std::optional<std::uint16_t> permissionsWhenOpened() const override
        {
            return inner_->permissionsWhenOpened();
        }
        void limitFinishedMode(std::uint16_t mode) override { inner_->limitFinishedMode(mode); }
        bool setModificationTimeAtFinish(Date date) override
        {
            return inner_->setModificationTimeAtFinish(date);
        }
        std::optional<RemoteEntry> entryAfterFinish() const override
        {
            std::optional<RemoteEntry> entry = inner_->entryAfterFinish();
            if (entry && owner_.statShows)
                owner_.statShows(*entry);
            return entry;
        }
        void sync(std::stop_token stop) override
        {
            owner_.hooked("sync", path_, [&] { inner_->sync(stop); });
        }
        bool leaveFlushToCaller() override { return inner_->leaveFlushToCaller(); }
        bool lookAtTargetAtFinish(const std::string &path) override
        {
            return inner_->lookAtTargetAtFinish(path);
        }
        void finish(std::stop_token stop) override
        {
            owner_.hooked("finish", path_, [&] { inner_->finish(stop); });
        }
        std::optional<LookedAt> targetAtFinish() const override { return inner_->targetAtFinish(); }
        void close() noexcept override { inner_->close(); }

    private:
        HookedFileService &owner_;
        std::string path_;
        std::unique_ptr<ByteWriter> inner_;
    };

    std::shared_ptr<FileService> inner_;
};

// Holds every read of a hooked service until released, so that the transfers that got as far as their first
// read stay open where they write (on a server: their partial files). Counts the reads held.
class ReadHold {
public:
    // Makes every read of `service` wait here (its `before` hook).
    static std::shared_ptr<ReadHold> installedIn(HookedFileService &service)
    {
        auto hold = std::make_shared<ReadHold>();
        service.before = [hold](std::string_view call, const std::string &) {
            if (call != "read")
                return;
            std::unique_lock lock(hold->mutex_);
            ++hold->reading_;
            hold->changed_.notify_all();
            hold->changed_.wait(lock, [&] { return hold->released_; });
        };
        return hold;
    }

    void release()
    {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

    int reading()
    {
        std::lock_guard lock(mutex_);
        return reading_;
    }

    // Waits until `count` reads are held; false after `limit`.
    template <typename Duration> bool waitForReading(int count, Duration limit)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return reading_ >= count; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int reading_ = 0;
    bool released_ = false;
};

} // namespace corvane::test
