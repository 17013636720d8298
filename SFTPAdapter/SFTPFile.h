#pragma once

#include "SFTPAdapter/PendingBytes.h"
#include "TransferCore/TransferError.h"

#include <optional>

#include <libssh2_sftp.h>

namespace corvane {

// One SFTP file handle opened for reading or writing, registered with its bridge until it is closed. Only
// an operation of the bridge holding its turn touches it. Letting the object go frees only its buffer: the
// handle is closed by SFTPBridge::closeFile or by the connection's tear-down.
struct SFTPFile {
    explicit SFTPFile(LIBSSH2_SFTP_HANDLE *handle) : pointer(handle) {}

    LIBSSH2_SFTP_HANDLE *pointer;
    // The SFTP channel that opened it, which runs every operation on it (see SFTPBridge).
    LIBSSH2_SFTP *channel = nullptr;
    // Once true the handle is never used again.
    bool closed = false;
    // Written bytes the server has not acknowledged yet, in file order.
    PendingBytes unacknowledged;
    // Set when written bytes were lost (a write request failed, whichever operation was completing it):
    // from then on every write, sync and finish of the file fails with this error, so a file with a hole
    // never passes for complete.
    std::optional<TransferError> failure;
};

} // namespace corvane
