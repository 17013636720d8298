#pragma once

#include "SFTPAdapter/SFTPOpenFile.h"
#include "SFTPAdapter/WriteBehind.h"
#include "TransferCore/ByteWriter.h"

#include <functional>

namespace corvane {

// Writes one file from the offset it was opened at (SFTPSession::openWriter), pipelined: up to 2 MiB of
// written bytes stay pending between writes, so small writes cost no network exchange and large ones keep
// many write requests outstanding; sync and finish wait until the server has acknowledged every byte. The
// first 64 KiB written are held by the writer until more come or it syncs, finishes or closes: a small file's
// bytes then go out with its ending, in the same operation on the connection. (Held bytes are no other
// operation's to complete, so none of them can be lost before the writer passes them on.)
// Keeps its connection alive, and closes its handle when it goes if close() was not called. Used by one
// thread at a time.
//
// Once written bytes were lost (a write request failed, also while another operation was completing this
// file's pending bytes), every later write, sync and finish fails with that error: a file with a hole never
// finishes. The connection is closed then as well (see SFTPBridge.h).
class SFTPWriter final : public ByteWriter {
public:
    // `path`: the file's path on the server. `opened`: the file as an lstat sent with the open saw it, if it
    // answered.
    SFTPWriter(std::shared_ptr<SFTPBridge> owner, std::shared_ptr<SFTPFile> handle, std::string path,
               std::optional<LIBSSH2_SFTP_ATTRIBUTES> opened = std::nullopt);

    // Blocks while more than 2 MiB are pending. Once 1 MiB was passed on, the writes run behind on a thread
    // of their own (WriteBehind, up to 4 MiB of copies waiting), so that the caller reads its next chunk
    // while the last ones go out; a write that failed there fails a later write, sync or finish. Cancellable
    // (a stop seen while waiting on the server closes the whole connection). Throws TransferError ("write
    // failed for ", a closed connection, a stall).
    void write(std::span<const std::uint8_t> bytes, std::stop_token stop) override;

    // A file opened at offset 0: the mode an lstat sent with the open found (see SFTPSession::openWriter).
    std::optional<std::uint16_t> permissionsWhenOpened() const override;

    // True when the lstat sent with the open answered: finish sets the date through the handle, with the
    // access time that lstat saw (the date itself where the server reported none).
    bool setModificationTimeAtFinish(Date date) override;

    // Always true: sync waits for every acknowledgement and asks the server to flush where it offers
    // fsync@openssh.com.
    bool canSync() const override { return true; }

    // Blocks until every written byte (those waiting behind too) is acknowledged and flushed. Cancellable.
    // Throws TransferError ("flush failed for the file being written", and what write throws).
    void sync(std::stop_token stop) override;

    // Blocks until every written byte is acknowledged and flushed and the handle is closed; the last bytes,
    // the date, the flush, the close and an lstat of the path go out together where they can (see
    // SFTPBridge::finishFile). Cancellable. The handle is closed whether or not the flush succeeded. Throws
    // TransferError ("close failed for the file being written", and what sync throws).
    void finish(std::stop_token stop) override;

    // The lstat sent after the close, when it answered.
    std::optional<RemoteEntry> entryAfterFinish() const override { return entryAfterFinish_; }

    // Always true: finish sends an lstat of `path` behind the flush.
    bool lookAtTargetAtFinish(const std::string &path) override;

    // That lstat's entry, or the failure it met.
    std::optional<LookedAt> targetAtFinish() const override { return targetAtFinish_; }

    // Blocks until the pending bytes (those waiting behind too) are sent and the handle is closed. Never
    // fails.
    void close() noexcept override;

    // The bytes passed on before the writes run behind, and the copies waiting behind at most.
    static constexpr std::size_t writeBehindAfter = 1024 * 1024;
    static constexpr std::size_t writeBehindLimit = 4 * 1024 * 1024;

private:
    // Inside an operation: a file that lost written bytes admits nothing more, then requireOpen.
    void requireWritable() const;

    // Inside an operation: the held bytes passed on to the file's pending ones.
    void passHeldOn();

    // Runs `call` on behind_; when it throws a failure of the thread, the thread is let go first.
    void throughBehind(const std::function<void()> &call);

    SFTPOpenFile open_;
    PendingBytes held_;     // written and not passed on to the file yet (see the top)
    bool passedOn_ = false; // bytes were passed on: none is held any more
    const std::string path_;
    const std::optional<LIBSSH2_SFTP_ATTRIBUTES> opened_;
    std::optional<LIBSSH2_SFTP_ATTRIBUTES> dateToSet_;
    std::optional<RemoteEntry> entryAfterFinish_;
    std::optional<std::string> target_; // looked at by finish
    std::optional<LookedAt> targetAtFinish_;
    std::size_t passedOnBytes_ = 0;       // bytes passed on before the writes ran behind
    std::unique_ptr<WriteBehind> behind_; // last: its thread uses the members above, and stops first
};

} // namespace corvane
