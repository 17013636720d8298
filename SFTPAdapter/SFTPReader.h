#pragma once

#include "SFTPAdapter/SFTPOpenFile.h"
#include "TransferCore/ByteReader.h"

namespace corvane {

// Reads one file sequentially from the offset it was opened at (SFTPSession::openReader). Keeps its
// connection alive, and closes its handle when it goes if close() was not called. Used by one thread at a
// time.
class SFTPReader final : public ByteReader {
public:
    SFTPReader(std::shared_ptr<SFTPBridge> owner, std::shared_ptr<SFTPFile> handle);

    // Blocks. What one libssh2 read gives: at most `maxLength` bytes, often fewer; empty at the end of the
    // file. Cancellable: a stop seen while waiting on the server fails it with TransferError::cancelled()
    // and closes the whole connection. Throws TransferError ("read failed for ", a closed connection, a
    // stall).
    Bytes read(std::size_t maxLength, std::stop_token stop) override;

    // Blocks until the handle is closed, after the connection's earlier operations. Never fails.
    void close() noexcept override { open_.close(); }

private:
    SFTPOpenFile open_;
};

} // namespace corvane
