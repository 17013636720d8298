#pragma once

#include "SFTPAdapter/ReadAhead.h"
#include "SFTPAdapter/SFTPOpenFile.h"
#include "SFTPAdapter/ScratchBuffer.h"
#include "TransferCore/ByteReader.h"

#include <string>

namespace corvane {

// Reads one file sequentially from the offset it was opened at (SFTPSession::openReader). Keeps its
// connection alive, and closes its handle when it goes if close() was not called. Used by one thread at a
// time.
class SFTPReader final : public ByteReader {
public:
    // `path`: the file's path as it was opened, which a close asked to look at looks at.
    SFTPReader(std::shared_ptr<SFTPBridge> owner, std::shared_ptr<SFTPFile> handle, std::string path);

    // Blocks. What one libssh2 read gives: at most `maxLength` bytes, often fewer; empty at the end of the
    // file. The first read asks for at most 32 KiB and each later one for up to twice the one before, so a
    // small file costs the server a few read requests, not the megabytes of read-ahead a large ask sends
    // (libssh2 keeps four times the ask in flight). Once 1 MiB came in reads as large as the caller asks,
    // the reads run ahead on a thread of their own (ReadAhead, up to 4 MiB waiting): the server's side goes
    // on while the caller puts the bytes where they go; each chunk read ahead is as large as that read
    // asked (libssh2 reads until it is full), unless the file ends first. Cancellable: a stop
    // seen while waiting on the server fails it with TransferError::cancelled() and closes the whole
    // connection. Throws TransferError ("read failed for ", a closed connection, a stall).
    Bytes read(std::size_t maxLength, std::stop_token stop) override;

    // Blocks until the handle is closed, after the connection's earlier operations, and the look asked
    // for has answered. Never fails.
    void close() noexcept override;

    // The look goes out right behind the close, one round trip for both.
    bool lookAtClose() override;
    std::optional<RemoteEntry> entryAfterClose() const override { return entryAfterClose_; }

    // The most the first read asks of the server.
    static constexpr std::size_t firstAsk = 32 * 1024;

    // The bytes read before the reads run ahead, and what waits read ahead at most.
    static constexpr std::size_t readAheadAfter = 1024 * 1024;
    static constexpr std::size_t readAheadLimit = 4 * 1024 * 1024;

private:
    // One libssh2 read of at most `length` bytes into `into` as one operation (see read); how many came, 0
    // at the end of the file.
    std::size_t readOnce(std::uint8_t *into, std::size_t length, const std::stop_token &stop);
    // Reads ahead: libssh2 reads until `length` bytes came or the file ended.
    Bytes readFilled(std::size_t length, const std::stop_token &stop);

    SFTPOpenFile open_;
    std::string path_;
    std::size_t nextAsk_ = firstAsk;
    std::size_t delivered_ = 0; // bytes read before the reads ran ahead
    ScratchBuffer scratch_;     // what libssh2 reads into, by the caller's thread and then the one ahead
    bool lookAtClose_ = false;
    std::optional<RemoteEntry> entryAfterClose_;
    std::unique_ptr<ReadAhead> ahead_; // last: its thread uses the members above, and stops first
};

} // namespace corvane
