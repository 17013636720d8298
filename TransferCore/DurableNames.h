#pragma once

#include <stop_token>
#include <string>

namespace corvane {

// What a FileService also offers when a name it gave (a rename into place) is not durable by itself: a file
// system keeps a folder's entries in the folder, and a power cut may undo a rename until the folder itself is
// synced. The caller asks the service it holds for this with dynamic_cast; a service without it (a server)
// makes its names durable as its own side sees fit.
class DurableNames {
public:
    virtual ~DurableNames() = default;

    // Blocks until the entries of the folder that holds `path` are durable, at least those renamed into it or
    // removed from it before the call. Throws TransferError.
    virtual void makeNameDurable(const std::string &path, std::stop_token stop) = 0;
};

} // namespace corvane
