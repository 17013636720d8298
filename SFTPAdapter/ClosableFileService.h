#pragma once

#include "TransferCore/FileService.h"

namespace corvane {

// A file service that owns a network connection and can be told to end it. A holder that drops such a
// service (a disconnect, or a service reported as no longer working) closes it through here; the SFTP and
// SCP sessions are closable.
class ClosableFileService : public FileService {
public:
    // Ends the connection after the operations queued before it; every later operation fails with network
    // "the connection is closed". Never fails. Blocks until the connection is closed: call it off the GUI
    // thread.
    virtual void close() noexcept = 0;
};

} // namespace corvane
