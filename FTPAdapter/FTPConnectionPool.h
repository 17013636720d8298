#pragma once

// The signed-in connections that one FTP session's streamed reads and writes take turns on. A request
// handle (CurlRequestHandle) keeps the connection its requests made, also across curl_easy_reset, and
// libcurl reuses it for the handle's next request to the same server. So a transfer borrows a handle here,
// and gives it back when its request has ended: the next transfer takes it up with its control connection
// still signed in (and, over FTPS, with its TLS session, which the data connections resume). A queue of many
// small files then signs in once for each transfer running at once, not once per file.
//
// Why handles and not libcurl's share interface: a share object can hold the connections of several
// handles, but libcurl does not support sharing connections between threads, and each transfer runs on a
// thread of its own. Nor are TLS sessions shared between the handles: a data connection resumes the session
// its handle's cache holds for the server, and a session made on another control connection is one that
// servers which demand the control connection's own session (vsftpd's require_ssl_reuse) refuse.
//
// Over FTPS an upload's connection is kept only once the server's new TLS session ticket came in on its data
// connection (UploadTicketWait.h); downloads and command requests read theirs and always keep it.
//
// Downloads and uploads keep apart: libcurl fixes a connection's socket-closing callback when it makes the
// connection, and uploads close their data connections gracefully (CurlLibrary.h) while a download that is
// stopped early must not wait for the rest of the file to drain.
//
// At most `handleLimit` handles of each use exist at once: the queue lets a transfer that has written its
// bytes finish beside the next ones, so more transfers than its per-server limit can be on the way at once,
// and a handle for each would sign in again and again. A transfer that finds all of them lent waits until
// one comes back: the transfers holding them end on their own (their requests never wait for a handle).
// A handle left idle for `idleLimit` is cleaned up (libcurl sends QUIT and closes) when the pool is next
// used; the rest go with the pool. Threads: any; the pool's own lock is never held across a request or a
// clean-up.

#include "CurlClient/CurlLibrary.h"
#include "TransferCore/CancelFlag.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace corvane {

class FTPConnectionPool {
public:
    using Clock = std::chrono::steady_clock;

    // What a borrowed handle carries.
    enum class Use { download, upload };

    // How long an idle handle keeps its connection for the next transfer: a folder of files reuses it (also
    // while its transfers wait on a slow server's answers), a finished job lets it go. libcurl itself reuses
    // no connection idle for longer than 118 seconds.
    static constexpr std::chrono::seconds idleLimit{60};

    // The most handles of one use at once (with the session's command connection, one more than the
    // transfers the application runs at once to one server, so that one can finish while the next starts).
    static constexpr std::size_t handleLimit = 3;

    // A borrowed handle, reset; given back to the pool when the lease goes. Move-only.
    class Lease {
    public:
        Lease(FTPConnectionPool &pool, Use use, CurlRequestHandle handle);
        Lease(Lease &&other) noexcept = default;
        Lease &operator=(Lease &&) = delete;
        ~Lease();

        CURL *get() const { return handle_.get(); }
        const CurlRequestHandle &handle() const { return handle_; }

        // The handle is cleaned up when the lease goes, closing its connection, instead of going back.
        void closeAfterUse() { keeps_ = false; }

    private:
        FTPConnectionPool *pool_;
        Use use_;
        CurlRequestHandle handle_;
        bool keeps_ = true;
    };

    FTPConnectionPool() = default;
    FTPConnectionPool(const FTPConnectionPool &) = delete;
    FTPConnectionPool &operator=(const FTPConnectionPool &) = delete;

    // The handle given back last for `use` (its connection the most likely to be alive), else a new one
    // while fewer than handleLimit exist, else the next one given back. Throws TransferError (protocolFailure
    // "could not start a request") when libcurl gives no handle, and the cancelled error when `cancel` is
    // raised while it waits. Blocks while every handle of `use` is lent, and while it cleans up handles idle
    // past the limit.
    Lease lend(Use use, const CancelFlag &cancel);

    // How many handles wait for a transfer now.
    std::size_t idleCount() const;

private:
    struct Idle {
        Use use;
        CurlRequestHandle handle;
        Clock::time_point since;
    };

    void takeBack(Use use, CurlRequestHandle handle);
    void giveUp(Use use); // a lent handle that does not come back
    // Moves out, under the lock, the handles idle past the limit, for clean-up after the lock.
    std::vector<Idle> expired(Clock::time_point now);

    mutable std::mutex mutex_;
    std::condition_variable returned_;
    std::vector<Idle> idle_;                // the oldest first
    std::array<std::size_t, 2> lent_{0, 0}; // by use
};

} // namespace corvane
