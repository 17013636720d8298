#include "TransferCore/Execution/ChunkPump.h"

#include "TransferCore/Execution/ExecutorContext.h"
#include "TransferCore/Execution/PathChecks.h"
#include "TransferCore/Stores/StateStore.h"
#include "TransferCore/SyncBesideWriting.h"

#include <chrono>
#include <future>

namespace corvane {
namespace {

// The checkpoint whose sync runs beside the data, on a thread of its own, while the next chunks are read and
// written: its offset is stored once the sync has returned, and then its progress event sent. At most one is
// in flight. A checkpoint that falls due while one is in flight is not waited for: the data goes on and the
// checkpoint is taken at the first chunk after that one has returned, so checkpoints come at most once an
// interval, and less often where the disk takes longer to sync an interval than the data takes to arrive.
// The one in flight is waited for before the pump returns and before it leaves with a failure, so its event
// still comes before any later event of the run.
class CheckpointInFlight {
public:
    ~CheckpointInFlight()
    {
        if (running_.valid())
            running_.wait();
    }

    void start(const ExecutorContext &context, const Uuid &itemID, std::int64_t offset,
               std::optional<std::int64_t> totalBytes, std::function<void()> sync)
    {
        running_ =
            std::async(std::launch::async, [&context, itemID, offset, totalBytes, sync = std::move(sync)] {
                withSide(TransferSide::destination, sync);
                context.store().updateItemProgress(itemID, TransferState::transferring, offset,
                                                   VerificationLevel::unverified);
                context.send(transferevent::Progress{itemID, offset, totalBytes});
            });
    }

    // Whether one is in flight and its sync or its store write has not yet returned.
    bool busy() const
    {
        return running_.valid() && running_.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
    }

    // Waits for the one in flight, if any, and throws its failure.
    void settle()
    {
        if (running_.valid())
            running_.get();
    }

private:
    std::future<void> running_;
};

} // namespace

void pumpChunks(const ExecutorContext &context, const TransferItem &item, ByteReader &reader,
                ByteWriter &writer, std::optional<std::int64_t> totalBytes, PumpPosition &position,
                std::stop_token stop)
{
    const auto chunkSize = static_cast<std::size_t>(context.configuration().chunkSize);
    CheckpointInFlight inFlight;
    for (;;) {
        throwIfStopRequested(stop);
        const Bytes chunk = withSide(TransferSide::source, [&] { return reader.read(chunkSize, stop); });
        if (chunk.empty()) {
            inFlight.settle();
            return;
        }
        withSide(TransferSide::destination, [&] { writer.write(chunk, stop); });
        const auto length = static_cast<std::int64_t>(chunk.size());
        position.offset += length;
        position.sinceCheckpoint += length;
        if (position.sinceCheckpoint < context.configuration().checkpointInterval)
            continue;
        if (writer.canSync()) {
            if (inFlight.busy())
                continue; // due, taken once the one in flight has returned
            inFlight.settle();
            auto *beside = dynamic_cast<SyncBesideWriting *>(&writer);
            if (std::function<void()> sync = beside ? beside->syncBeside() : nullptr) {
                inFlight.start(context, item.id, position.offset, totalBytes, std::move(sync));
                position.sinceCheckpoint = 0;
                continue;
            }
            withSide(TransferSide::destination, [&] { writer.sync(stop); });
            context.store().updateItemProgress(item.id, TransferState::transferring, position.offset,
                                               VerificationLevel::unverified);
        }
        position.sinceCheckpoint = 0;
        context.send(transferevent::Progress{item.id, position.offset, totalBytes});
    }
}

} // namespace corvane
