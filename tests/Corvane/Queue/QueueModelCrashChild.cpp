// The process that the queue restore test kills. It copies a folder through the queue model as a user's
// transfer would be copied, from a side whose reads of the file named "big.bin" stop for good after the first
// chunk, leaving the marker file "reading" once that chunk is read: the test kills it then, mid-transfer.
//
// Usage: QueueModelCrashChild <database> <from folder> <to folder> <marker folder>

#include "Corvane/Queue/QueueModel.h"
#include "SQLiteStore/SQLiteStateStore.h"
#include "tests/support/LocalDiskPassThrough.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

namespace corvane {
namespace {

class HeldReader final : public ByteReader {
public:
    HeldReader(std::unique_ptr<ByteReader> inner, std::filesystem::path marker)
        : inner_(std::move(inner)), marker_(std::move(marker))
    {}
    Bytes read(std::size_t maxLength, std::stop_token stop) override
    {
        if (readOnce_) {
            std::ofstream(marker_) << "here";
            for (;;)
                std::this_thread::sleep_for(std::chrono::hours(1)); // until killed
        }
        readOnce_ = true;
        return inner_->read(maxLength, stop);
    }
    void close() noexcept override { inner_->close(); }

private:
    std::unique_ptr<ByteReader> inner_;
    std::filesystem::path marker_;
    bool readOnce_ = false;
};

// The local disk, with the reads of "big.bin" held.
class HeldDisk final : public test::LocalDiskPassThrough {
public:
    explicit HeldDisk(std::filesystem::path markers) : markers_(std::move(markers)) {}

    std::unique_ptr<ByteReader> openReader(const std::string &path, std::int64_t offset,
                                           std::stop_token stop) override
    {
        std::unique_ptr<ByteReader> reader = disk_.openReader(path, offset, stop);
        if (!path.ends_with("/big.bin"))
            return reader;
        return std::make_unique<HeldReader>(std::move(reader), markers_ / "reading");
    }

private:
    std::filesystem::path markers_;
};

} // namespace
} // namespace corvane

int main(int argc, char **argv)
{
    using namespace corvane;
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s <database> <from folder> <to folder> <marker folder>\n", argv[0]);
        return 2;
    }
    QCoreApplication application(argc, argv);
    auto store = std::make_shared<SQLiteStateStore>(argv[1]);
    QueueModel model(store, nullptr, [] { return true; });
    // A side of its own (a made-up profile id), so that the held disk gets a queue of its own; the job
    // itself runs on this machine alone.
    QueueSide held{std::make_shared<StaticFileServiceProvider>(std::make_shared<HeldDisk>(argv[4])),
                   Place::thisMachine(), Uuid::random()};
    TransferRequest request;
    request.sources = {argv[2]};
    request.terms.source = held;
    request.terms.destination = QueueSide::thisMachine();
    // As the application queues a copy within this computer (the held disk's side has no server, so the job
    // is one of this computer); a file the kill caught after its move into place is replaced by the resumed
    // run rather than asked about.
    request.terms.conflictPolicy = ConflictPolicy::replace;
    request.terms.destinationRoot = argv[3];
    model.jobs().enqueueTransfer(request);
    return QCoreApplication::exec();
}
