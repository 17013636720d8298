#pragma once

#include "TransferCore/RemoteEntry.h"
#include "TransferCore/TransferError.h"

#include <cstdint>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <variant>

namespace corvane {

// What a look at a path found: the entry there, or the failure the look met (category notFound when nothing
// is there).
using LookedAt = std::variant<RemoteEntry, TransferError>;

// Streams a file's contents to a back-end: any number of write calls (with sync between them as the caller
// chooses), then finish to complete the file, and close at the end in every case (after finish, or instead of
// it when the transfer failed or was cancelled). Used by one thread at a time; owned by the caller.
class ByteWriter {
public:
    virtual ~ByteWriter() = default;

    // Blocks. Appends `bytes`. Throws TransferError (category cancelled when `stop` ends it early).
    virtual void write(std::span<const std::uint8_t> bytes, std::stop_token stop) = 0;

    // Whether sync makes the bytes written so far durable (false where sync does nothing). Does not block.
    virtual bool canSync() const = 0;

    // Blocks. Makes the bytes written so far durable where the back-end can. Throws TransferError.
    virtual void sync(std::stop_token stop) = 0;

    // The permission bits (at most octal 7777) the file had when it was opened, where the back-end learnt
    // them with the open itself; none otherwise (the caller stats the file when it needs them). Does not
    // block.
    virtual std::optional<std::uint16_t> permissionsWhenOpened() const { return std::nullopt; }

    // Says, before the first write, that the file is the caller's partial copy of a source of mode `mode`,
    // never to be more open than it. A back-end that keeps new files private gives the file at finish its new
    // files' mode narrowed to `mode`; one that cannot change a mode later (SCP, FTP) gives it the copy's mode
    // (copiedFileMode) as it can; others ignore it (the caller settles their modes). Does not block or fail.
    virtual void limitFinishedMode(std::uint16_t mode) { (void)mode; }

    // Asks, before finish, that the finished file carry `date` as its modification time. True when finish
    // sets it through the open file (a rename keeps it; a refusal is logged, not thrown, since the date is a
    // courtesy); false, changing nothing, when the caller sets it itself. Does not block; never fails.
    virtual bool setModificationTimeAtFinish(Date date)
    {
        (void)date;
        return false;
    }

    // Asks, before finish, that finish leave the file's flush out: the caller makes it durable afterwards,
    // together with the other files it wrote (DurableNames::makeWrittenDurable). True when finish then
    // skips the flush it would do; false, changing nothing, where finish flushes anyway. Does not block;
    // never fails.
    virtual bool leaveFlushToCaller() { return false; }

    // Asks, before finish, that finish also look at `path` (where the file is to be moved next; a link there
    // is not followed) in the same exchange with the server. True when it will: targetAtFinish() then says
    // what it found; false, changing nothing, where the caller looks itself. Does not block; never fails.
    virtual bool lookAtTargetAtFinish(const std::string &path)
    {
        (void)path;
        return false;
    }
    // Blocks. Completes the file (some back-ends learn here that the server took it). Throws TransferError.
    virtual void finish(std::stop_token stop) = 0;
    // After a finish that succeeded, where it looked at the target: what it found there. Does not block.
    virtual std::optional<LookedAt> targetAtFinish() const { return std::nullopt; }

    // After a finish that succeeded: what a stat of the file's path gave just after the file was closed,
    // where the back-end asked with the finish itself; none otherwise (the lookup failed, or the back-end
    // does not look). Does not block.
    virtual std::optional<RemoteEntry> entryAfterFinish() const { return std::nullopt; }

    // Releases the writer. Never completes the file and never removes what was written, so that a later
    // transfer can continue it. Never fails.
    virtual void close() noexcept = 0;
};

} // namespace corvane
