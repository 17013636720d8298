#include "TransferCore/Execution/ChunkPump.h"

#include "TransferCore/Execution/ExecutorContext.h"
#include "TransferCore/Execution/PathChecks.h"
#include "TransferCore/Stores/StateStore.h"

namespace corvane {

void pumpChunks(const ExecutorContext &context, const TransferItem &item, ByteReader &reader,
                ByteWriter &writer, std::optional<std::int64_t> totalBytes, PumpPosition &position,
                std::stop_token stop)
{
    const auto chunkSize = static_cast<std::size_t>(context.configuration().chunkSize);
    for (;;) {
        throwIfStopRequested(stop);
        const Bytes chunk = withSide(TransferSide::source, [&] { return reader.read(chunkSize, stop); });
        if (chunk.empty())
            return;
        withSide(TransferSide::destination, [&] { writer.write(chunk, stop); });
        const auto length = static_cast<std::int64_t>(chunk.size());
        position.offset += length;
        position.sinceCheckpoint += length;
        if (position.sinceCheckpoint < context.configuration().checkpointInterval)
            continue;
        if (writer.canSync()) {
            withSide(TransferSide::destination, [&] { writer.sync(stop); });
            context.store().updateItemProgress(item.id, TransferState::transferring, position.offset,
                                               VerificationLevel::unverified);
        }
        position.sinceCheckpoint = 0;
        context.send(transferevent::Progress{item.id, position.offset, totalBytes});
    }
}

} // namespace corvane
