// The process that the queue crash test kills. It copies every file of a folder to another as one job of a
// queue on the local disk and is killed while that runs. To have something of every kind cut off, it stops
// for good at three chosen points and leaves a marker file for each:
//   - the file named "1-renamed" right after its move into place (the intent is still open),
//   - the file named "2-held" right before its move into place (partial file complete, intent open),
//   - every file of more than 16 MiB at its read from 10 MiB on, past its first checkpoint (marker "big"), so
//     that the big ones are caught half copied, and with every slot held, no other file starts.
// With "plain" it runs the job on the plain local disk, to be killed at any moment; with "resume" it first
// recovers what an earlier run left in the database, as a launch does, and continues the stored job. With
// "boundary" it runs on the local disk that writes the name of every file made durable in its folder (each
// one moved there before a sync of the folder began) to the marker "durable", one a line, and once 100 files
// were, stops each later run right after it made its folder durable, before anything records its files
// completed (marker "boundary"). "listed" and "listed-boundary" are "plain" and "boundary" with every item
// listed as it is, with no file at its target, so that small files run several to a run.
//
// Usage: QueueCrashChild <database> <from folder> <to folder> <marker folder>
//        [plain|listed|resume|boundary|listed-boundary]

#include "SQLiteStore/SQLiteStateStore.h"
#include "TransferCore/DurableNames.h"
#include "TransferCore/Queue/QueueRecovery.h"
#include "TransferCore/Queue/TransferQueue.h"
#include "TransferCore/Queue/TransferRoute.h"
#include "tests/TransferCore/Queue/CrashChildStart.h"
#include "tests/support/LocalDiskPassThrough.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

namespace corvane {
namespace {

using test::stopForever;

// Stops for good at its read from `holdAt` on.
class HoldingReader final : public ByteReader {
public:
    HoldingReader(std::unique_ptr<ByteReader> inner, std::int64_t offset, std::int64_t holdAt,
                  std::filesystem::path marker)
        : inner_(std::move(inner)), offset_(offset), holdAt_(holdAt), marker_(std::move(marker))
    {}
    Bytes read(std::size_t maxLength, std::stop_token stop) override
    {
        if (offset_ >= holdAt_)
            stopForever(marker_);
        Bytes bytes = inner_->read(maxLength, stop);
        offset_ += static_cast<std::int64_t>(bytes.size());
        return bytes;
    }
    void close() noexcept override { inner_->close(); }

private:
    std::unique_ptr<ByteReader> inner_;
    std::int64_t offset_;
    std::int64_t holdAt_;
    std::filesystem::path marker_;
};

// The local disk with the stopping points above.
class CrashPoints final : public test::LocalDiskPassThrough {
public:
    explicit CrashPoints(std::filesystem::path markers) : markers_(std::move(markers)) {}

    void rename(const std::string &from, const std::string &to, std::stop_token stop) override
    {
        if (to.ends_with("/2-held"))
            stopForever(markers_ / "held");
        disk_.rename(from, to, stop);
        if (to.ends_with("/1-renamed"))
            stopForever(markers_ / "renamed");
    }
    std::unique_ptr<ByteReader> openReader(const std::string &path, std::int64_t offset,
                                           std::stop_token stop) override
    {
        auto reader = disk_.openReader(path, offset, stop);
        if (std::filesystem::file_size(path) <= bigFile)
            return reader;
        return std::make_unique<HoldingReader>(std::move(reader), offset, bigFileHold, markers_ / "big");
    }

private:
    static constexpr std::uintmax_t bigFile = 16u << 20;
    static constexpr std::int64_t bigFileHold = 10 << 20;

    std::filesystem::path markers_;
};

// The local disk that notes each file made durable and stops the runs past the first 100 there. The job's
// files all go to one folder: a sync of it makes durable every file moved there before it began.
class DurableBoundary final : public test::LocalDiskPassThrough, public DurableNames {
public:
    explicit DurableBoundary(std::filesystem::path markers)
        : markers_(std::move(markers)), log_(markers_ / "durable")
    {}

    void rename(const std::string &from, const std::string &to, std::stop_token stop) override
    {
        disk_.rename(from, to, stop);
        std::lock_guard lock(mutex_);
        moved_.insert(to);
    }
    // Every sync logs what was moved before it began, once it has ended: a run whose file another run's sync
    // covered as well logs it from its own, so the file is in the log before the run records it completed.
    void makeNameDurable(const std::string &path, std::stop_token stop) override
    {
        std::set<std::string> covered;
        {
            std::lock_guard lock(mutex_);
            covered = moved_;
        }
        disk_.makeNameDurable(path, stop);
        std::lock_guard lock(mutex_);
        for (const std::string &name : covered)
            log_ << name << '\n';
        log_ << std::flush;
        for (const std::string &name : covered)
            moved_.erase(name);
        durable_ += covered.size();
        if (durable_ > 100)
            stopForever(markers_ / "boundary");
    }

    bool syncsWrittenTogether(const std::string &path, std::stop_token stop) override
    {
        return disk_.syncsWrittenTogether(path, stop);
    }
    void makeWrittenDurable(std::span<const std::string> paths, std::stop_token stop) override
    {
        disk_.makeWrittenDurable(paths, stop);
    }

private:
    std::filesystem::path markers_;
    std::mutex mutex_;
    std::ofstream log_;
    std::set<std::string> moved_; // and not yet logged by a sync that began after
    std::size_t durable_ = 0;
};

enum class Mode { crashPoints, plain, listed, resume, boundary, listedBoundary };

int run(const std::filesystem::path &database, const std::filesystem::path &from,
        const std::filesystem::path &to, const std::filesystem::path &markers, Mode mode)
{
    auto store = std::make_shared<SQLiteStateStore>(database);
    std::shared_ptr<FileService> disk = std::make_shared<LocalFileService>();
    if (mode == Mode::crashPoints)
        disk = std::make_shared<CrashPoints>(markers);
    else if (mode == Mode::boundary || mode == Mode::listedBoundary)
        disk = std::make_shared<DurableBoundary>(markers);
    auto queue = TransferQueue::create(
        std::make_shared<TransferScheduler>(SchedulerLimits{4, 3, 2}),
        [&](std::shared_ptr<StateStore> queueStore, std::shared_ptr<EventSink> progress) {
            return TransferExecutor::overServices(disk, disk,
                                                  {Location::thisMachine(), Location::thisMachine()},
                                                  std::move(queueStore), std::move(progress));
        },
        store, RetryPolicy::uniform(), TransferQueue::ConflictQuestions::notAsked, [] { return true; });

    test::startAndWait(*queue, store, disk,
                       mode == Mode::resume                                   ? test::ChildStart::resume
                       : mode == Mode::listed || mode == Mode::listedBoundary ? test::ChildStart::listed
                                                                              : test::ChildStart::fresh,
                       TransferRoute(Location::thisMachine(), Location::thisMachine()), from, to, markers);
}

} // namespace
} // namespace corvane

int main(int argc, char **argv)
{
    const std::string mode = argc == 6 ? argv[5] : "";
    if ((argc != 5 && argc != 6) || (argc == 6 && mode != "plain" && mode != "listed" && mode != "resume" &&
                                     mode != "boundary" && mode != "listed-boundary")) {
        std::fprintf(stderr,
                     "usage: %s <database> <from folder> <to folder> <marker folder> "
                     "[plain|listed|resume|boundary|listed-boundary]\n",
                     argv[0]);
        return 2;
    }
    using corvane::Mode;
    return corvane::run(argv[1], argv[2], argv[3], argv[4],
                        mode == "plain"             ? Mode::plain
                        : mode == "listed"          ? Mode::listed
                        : mode == "resume"          ? Mode::resume
                        : mode == "boundary"        ? Mode::boundary
                        : mode == "listed-boundary" ? Mode::listedBoundary
                                                    : Mode::crashPoints);
}
