#pragma once

// An upload over SCP: one send channel for which the file's final size and mode are announced before the
// first byte. The channel opens with the first write (or finish), so that a mode given before it
// (limitFinishedMode) is the one announced. finish() sends SCP's end-of-file mark and judges the server's
// answer (its copy program's exit status and message). Every library call runs on the owning session's
// queue; the byte count is touched only under the writer's own lock.

#include "SFTPAdapter/SCPChannel.h"
#include "TransferCore/ByteReader.h"
#include "TransferCore/ByteWriter.h"
#include "TransferCore/TransferError.h"

#include <cstdint>
#include <deque>
#include <exception>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

class SCPSession;

class SCPWriter final : public ByteWriter {
public:
    // A writer for `path` that sends nothing yet. Throws TransferError unsupportedOperation "SCP cannot
    // continue a file that was started" for an offset other than 0, or "SCP cannot send a file whose size is
    // not known" for an absent or negative size.
    static std::unique_ptr<SCPWriter> open(std::shared_ptr<SCPSession> owner, std::string path,
                                           std::int64_t offset, std::optional<std::int64_t> size);

    ~SCPWriter() override { close(); }

    // Opens the send channel first (mode 0644 unless limited, no times; "the connection is closed", or the
    // mapped library error for "send <path> over SCP"), then queues a copy of the chunk on the session's
    // queue and returns; blocks only while more than 4 MiB wait to be sent. A chunk that could not be sent
    // fails this write or a later one, and every write and finish after it. Bytes beyond the announced size
    // fail before any is sent. Never cancelled by `stop`.
    void write(std::span<const std::uint8_t> bytes, std::stop_token stop) override;
    bool canSync() const override { return false; }
    void sync(std::stop_token) override {}
    // Before the first write: the file is announced with 0644 made a copy of `mode` (copiedFileMode), so a
    // source's execute bits arrive with it; the server's umask still applies to a new file.
    void limitFinishedMode(std::uint16_t mode) override;
    // Waits until every queued chunk is sent, then ends the upload (see the top).
    void finish(std::stop_token stop) override;
    // Waits until every queued chunk is sent or failed, then lets go of the channel.
    void close() noexcept override;

    // At most this many written bytes wait on the session's queue.
    static constexpr std::size_t writeBehindLimit = 4 * 1024 * 1024;

private:
    SCPWriter(std::shared_ptr<SCPSession> owner, std::string path, std::int64_t expected)
        : owner_(std::move(owner)), path_(std::move(path)), expected_(expected)
    {}

    // Opens the send channel the first time. Runs on the caller's thread.
    SCPChannel &openChannel();
    // Waits for the oldest queued chunk, keeping its failure (the first one) in failure_.
    void settleOldest();
    // settleOldest until none is queued.
    void settleAll();

    std::shared_ptr<SCPSession> owner_;
    const std::string path_;
    const std::int64_t expected_;
    std::uint16_t mode_ = 0644;
    std::shared_ptr<SCPChannel> channel_; // once opened
    std::mutex lock_;                     // guards written_
    std::int64_t written_ = 0;
    // The caller's thread only: the chunks queued and not yet waited for, in order, and their bytes.
    struct Sending {
        std::future<Bytes> done; // gives the buffer back once sent
        std::size_t bytes;
    };
    std::deque<Sending> sending_;
    std::size_t sendingBytes_ = 0;
    std::exception_ptr failure_; // the first chunk that could not be sent
    std::vector<Bytes> spare_;   // the caller's thread only: buffers of chunks sent, for the next ones
};

// The error for an upload the server did not take: the exit status of its copy program and what it answered
// on either stream (leading control bytes, such as SCP's status byte, are skipped). None when it took it.
std::optional<TransferError> uploadAnswerError(int exitStatus, const Bytes &answer);

} // namespace corvane
