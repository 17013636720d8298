#pragma once

// What an FTP reader or writer shares with its transfer thread: the bounded pipe the bytes cross, the cancel
// flag that stops the libcurl request, and the transfer's run, started at most once on a thread the session
// keeps or on one of its own (Runner). The owner waits for the run's end before it goes (after
// stopping the request, which the progress check or the next data callback notices), so no transfer outlives
// its reader or writer.

#include "CurlClient/CurlLibrary.h"
#include "FTPAdapter/BoundedPipe.h"
#include "FTPAdapter/FTPConnectionPool.h"
#include "TransferCore/CancelFlag.h"

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

namespace corvane {

class FTPSession;

// libcurl's buffer for a file's data in each direction: blocks of this size cross the pipe, so that a
// transfer wakes the other side once per quarter mebibyte rather than once per 16 KiB.
inline constexpr long transferBufferSize = 256 * 1024;

class FTPTransfer {
public:
    FTPTransfer(std::shared_ptr<FTPSession> session, std::string path, std::int64_t offset);
    ~FTPTransfer(); // joins

    FTPTransfer(const FTPTransfer &) = delete;
    FTPTransfer &operator=(const FTPTransfer &) = delete;

    // Where a transfer runs: on a thread the session keeps for the next transfer (FTPSession::runTransfer),
    // or on a new thread of its own. A download of a small file takes a few requests, and a thread per file
    // cost more than the file; an upload takes its many requests faster on a thread of its own (2,000 files
    // of 4 KiB: 3.3 s against 4.2 s on kept threads, the processor time alike).
    enum class Runner { sessionThread, ownThread };

    // Runs `body` on a thread named `label` as `runner` says, the first time only. An exception that escapes
    // `body` finishes the pipe with a protocol failure. Any thread.
    void startOnce(std::string_view label, Runner runner, std::function<void()> body);

    // Blocks until the run has ended, when one was started.
    void join();

    // Stops the request: raises the cancel flag, stops requests made for the transfer on the session's
    // queue, and finishes the pipe with `error` (none: a clean end). Never blocks on the transfer; any
    // thread.
    void stop(std::optional<TransferError> error);

    // The session the transfer belongs to, for requests made on its queue; `stopped()` ends them.
    FTPSession &session() const { return *session_; }
    std::stop_token stopped() const { return stopSource_.get_token(); }

    // On the transfer thread: a handle of the session's pool for `use` (its connection kept from an earlier
    // transfer where there is one), set up for the file's URL. Throws TransferError.
    FTPConnectionPool::Lease prepareHandle(FTPConnectionPool::Use use) const;

    BoundedPipe pipe;
    CancelFlag cancel;
    const std::string path;
    const std::int64_t offset;

private:
    const std::shared_ptr<FTPSession> session_;
    std::stop_source stopSource_;
    std::mutex started_;
    bool isRunning_ = false;  // a run was started (it may have ended since)
    std::future<void> ended_; // ready once the run has ended; none when no run started
    std::thread thread_;      // the run's own thread (Runner::ownThread)
};

} // namespace corvane
