#pragma once

// The loop that moves the bytes of one file from a reader to a writer. It holds one chunk at a time and takes
// a checkpoint every `checkpointInterval` bytes: on a writer that can sync, the bytes written so far are made
// durable and the offset is stored as the item's verified offset, so that an interrupted transfer can resume
// there; a progress event is sent either way. A writer that cannot sync never has its offset stored. Where
// the writer can sync beside its writing (SyncBesideWriting), the checkpoint's sync runs on a thread of its
// own while the next chunks move, and its offset is stored and its progress event sent when the sync has
// returned, one checkpoint in flight at a time: one that falls due meanwhile is taken at the first chunk
// after it has returned, never waited for. Else the pump syncs and stores in line.

#include "TransferCore/ByteReader.h"
#include "TransferCore/ByteWriter.h"
#include "TransferCore/TransferItem.h"

#include <cstdint>
#include <optional>
#include <stop_token>

namespace corvane {

class ExecutorContext;

// Where the pump stands; it belongs to the caller and keeps its values when the pump fails or is stopped.
struct PumpPosition {
    std::int64_t offset = 0;          // bytes of the file written so far (the caller sets the starting value)
    std::int64_t sinceCheckpoint = 0; // bytes written since the last checkpoint
};

// Copies everything `reader` still delivers into `writer` and returns at the first empty read. Checks `stop`
// before each read (a stop throws TransferError::cancelled()). A failing read leaves with side source, a
// failing write or sync with side destination (when the error named none), a failing store write at a
// checkpoint unchanged. The bytes of a chunk count in `position` once written; `sinceCheckpoint` goes back to
// 0 only after a whole checkpoint (for a sync beside the writing: once it has started). `totalBytes` only
// travels in the progress events. Blocks.
void pumpChunks(const ExecutorContext &context, const TransferItem &item, ByteReader &reader,
                ByteWriter &writer, std::optional<std::int64_t> totalBytes, PumpPosition &position,
                std::stop_token stop);

} // namespace corvane
