#pragma once

#include <span>
#include <stop_token>
#include <string>

namespace corvane {

// What a FileService also offers when a name it gave (a rename into place) is not durable by itself: a file
// system keeps a folder's entries in the folder, and a power cut may undo a rename until the folder itself is
// synced. Such a service may also make many written files durable at once, with one sync of their file
// system. The caller asks the service it holds for this with dynamic_cast; a service without it (a server)
// makes its names and files durable as its own side sees fit.
class DurableNames {
public:
    virtual ~DurableNames() = default;

    // Blocks until the entries of the folder that holds `path` are durable, at least those renamed into it or
    // removed from it before the call. Throws TransferError.
    virtual void makeNameDurable(const std::string &path, std::stop_token stop) = 0;

    // Whether makeWrittenDurable covers a file written at `path`: its file system makes everything written
    // to it durable with one sync. Blocks (a look at the file system); false where the look fails.
    virtual bool syncsWrittenTogether(const std::string &path, std::stop_token stop) = 0;

    // Blocks until everything written to the file systems that hold `paths` before the call is durable: the
    // files' bytes, modes and names. One sync of each file system, however many files it holds; for files
    // syncsWrittenTogether said yes to. Throws TransferError.
    virtual void makeWrittenDurable(std::span<const std::string> paths, std::stop_token stop) = 0;
};

} // namespace corvane
