#pragma once

#include "TransferCore/ByteWriter.h"
#include "TransferCore/LocalFiles/FileDescriptor.h"
#include "TransferCore/SyncBesideWriting.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>

namespace corvane {

// Writes a local regular file through one descriptor, either a new file (offset 0) or the continuation of a
// partial one (a positive offset: the first `offset` bytes are confirmed and kept, anything after them is
// cut).
//
// Why the opening is this careful: it is the local side's guard against writing through a link (the last
// component is never followed), into something that is not a regular file, over another user's file, or past
// what an earlier attempt confirmed. A file this writer creates stays owner-only (0600) until `finish`, which
// widens it to 0666 minus the process's umask; an existing file keeps its mode. A caller's working file
// (limitFinishedMode) still at 0600 is widened the same way but never beyond the limit it was given, and one
// already more open is narrowed to it: a copy of an owner-only file is never readable by others, not even
// for a moment. The writer knows nothing of partial-file names. Failures are TransferErrors without protocol
// code or side, whose messages name the path exactly as given. One thread at a time.
class LocalByteWriter final : public ByteWriter, public SyncBesideWriting {
public:
    // Blocks. Throws TransferError as described in the writer's failure table: "could not open <path> for
    // writing: <system text>", "... is not a regular file, so nothing is written to it", "... belongs to
    // someone else, so it is not overwritten", "... is shorter (<size> bytes) than the <offset> confirmed, so
    // it cannot be resumed", "could not position <path> at <offset>". A file this writer created is removed
    // again when a later step of the opening fails; a file that was there before never is.
    LocalByteWriter(const std::string &path, std::int64_t offset);

    // Blocks. Writes all of `bytes` (interrupted calls are repeated). Throws TransferError: "write after
    // close", or the system's text (quotaOrSpace for a full device or quota, else localFilesystem); a stop
    // requested before the write throws the cancelled error.
    void write(std::span<const std::uint8_t> bytes, std::stop_token stop) override;

    bool canSync() const override { return true; }

    // Blocks. fsync(2), the strongest flush Linux offers (through the device's cache). Nothing once closed.
    void sync(std::stop_token stop) override;
    // The same fsync on the writer's descriptor, callable from another thread while writing goes on.
    std::function<void()> syncBeside() override;

    void limitFinishedMode(std::uint16_t mode) override;

    // The caller then syncs the file's whole file system after finish (FileSystemSync).
    bool leaveFlushToCaller() override;

    // Blocks. Flushes as `sync` (unless the flush was left to the caller), then gives a file still at 0600
    // its normal mode (within the limit, when one was given), once.
    void finish(std::stop_token stop) override;

    void close() noexcept override { descriptor_.reset(); }

    bool createdByThis() const { return createdByThis_; }
    bool promotesAtFinish() const { return promotesAtFinish_; }

private:
    void flush();

    FileDescriptor descriptor_;
    bool createdByThis_ = false;
    bool promotesAtFinish_ = false;
    bool flushLeftToCaller_ = false;
    std::size_t unhintedBytes_ = 0; // written since write-back was last started
    std::optional<mode_t> finishedLimit_;
};

} // namespace corvane
