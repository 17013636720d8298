#pragma once

#include "TransferCore/FileService.h"

namespace corvane {

// A file service that owns a network connection and can be told to end it. A holder that drops such a
// service (a disconnect, or a service reported as no longer working) closes it through here; the SFTP and
// SCP sessions are closable.
class ClosableFileService : public FileService {
public:
    // Ends the connection: the operations still running on it either end first (SCP's queued before it)
    // or are cut short with network "the connection is closed" (SFTP's), and every later one fails at once
    // with that error. Never fails. Blocks until no operation is inside the connection any more and it is
    // closed: call it off the GUI thread.
    virtual void close() noexcept = 0;
};

} // namespace corvane
