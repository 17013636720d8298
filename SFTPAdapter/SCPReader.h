#pragma once

// A download over SCP: one receive channel that delivers the whole file from its first byte, followed by the
// server's status byte (0 when it sent everything, 1 or 2 and a message when it could not). Every library
// call runs on the owning session's queue; the counters are touched only under the reader's own lock.

#include "SFTPAdapter/SCPChannel.h"
#include "SFTPAdapter/ScratchBuffer.h"
#include "TransferCore/ByteReader.h"
#include "TransferCore/TransferError.h"

#include <cstdint>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

class SCPSession;

class SCPReader final : public ByteReader {
public:
    // Opens the receive channel for `path`. Blocks. Throws TransferError: unsupportedOperation "SCP cannot
    // start reading part-way into a file" for an offset other than 0, "the connection is closed", the
    // mapped library error for "fetch <path> over SCP", or protocolFailure "the server announced a negative
    // size for <path>".
    static std::unique_ptr<SCPReader> open(std::shared_ptr<SCPSession> owner, const std::string &path,
                                           std::int64_t offset);

    ~SCPReader() override { close(); }

    // Blocks. As many bytes as asked unless the file ends first; after the last file byte, reads and judges
    // the server's status byte (in the same step when the request covers the rest of the file). A request for
    // 0 bytes returns nothing without touching the channel. Never cancelled by `stop`. Once 1 MiB came, up to
    // four further reads of the size asked wait on the session's queue ahead of the caller, so that the
    // channel is read while the caller puts the bytes where they go; each takes what is left of the file when
    // its turn comes.
    Bytes read(std::size_t maxLength, std::stop_token stop) override;

    void close() noexcept override;

    // The bytes read before reads are queued ahead, and how many are queued at most.
    static constexpr std::int64_t readAheadAfter = 1024 * 1024;
    static constexpr std::size_t readsAhead = 4;

private:
    SCPReader(std::shared_ptr<SCPSession> owner, std::shared_ptr<SCPChannel> channel, std::int64_t size)
        : channel_(std::move(channel)), owner_(std::move(owner)), remaining_(size)
    {}

    // On the session's queue: the next bytes, at most `maxLength`, and the status byte after the last one;
    // empty once the status byte was read.
    Bytes readNext(SCPSession &session, std::size_t maxLength);
    // On the session's queue: reads and judges the status byte that ends the file, once.
    void readStatusOnce(LIBSSH2_CHANNEL *channel);
    // Queues reads of `maxLength` until `readsAhead` wait.
    void queueReads(std::size_t maxLength);

    std::shared_ptr<SCPChannel> channel_;
    std::shared_ptr<SCPSession> owner_;
    std::mutex lock_; // guards the two fields below
    std::int64_t remaining_;
    bool statusRead_ = false;
    ScratchBuffer scratch_;                // what the library reads into, on the session's queue
    std::int64_t delivered_ = 0;           // the caller's thread only
    std::deque<std::future<Bytes>> ahead_; // the caller's thread only: the reads queued ahead, in order
};

// The error for the status byte that ends a download, with the server's message (already condensed) for the
// bytes 1 and 2; none for 0.
std::optional<TransferError> downloadStatusError(std::uint8_t status, std::string_view message);

} // namespace corvane
