#pragma once

// The machinery under an SFTP session. The libssh2 session runs in non-blocking mode; every operation runs on
// its caller's thread, holding the session's turn (one mutex) while it calls libssh2 or touches the
// bridge's state. A call that would block waits on the socket in poll slices of at most 250 ms and is then
// repeated. A wait that sees no progress for the stall limit (30 s) gives up with "the connection stopped
// responding", and the connection ends at the end of that operation, so every other one fails with "the
// connection is closed" (see the end, below).
//
// Several operations in flight: an operation runs on an SFTP channel of its own (a file's on the channel that
// opened it), one of up to channelLimit on the connection's one SSH session, opened when every one is busy.
// libssh2 keeps one request of each kind in progress per SFTP channel, so operations on different channels
// never meet in its state. A waiting operation lets the turn go, so that others send their requests while
// its answer is on the way. One waiting operation polls the socket, the others sleep: whoever reads the
// socket may take another's answer in for it, and then wakes the waiters whose channel got data or room to
// send. An operation that ends with none woken and nobody polling wakes one waiter to take the polling over.
// A sleeping waiter also looks again every second, for what no read announces (a finished key exchange,
// the end of its channel). Waking every waiter at every read cost about a quarter more thread switches and
// a tenth more processor time on uploads of many small files. Two waits keep the turn: one for the socket
// to take bytes (libssh2 sends one packet at a time per session, and only the call that began one may
// finish it), and every wait of an operation that opens channels (keepTurn), since libssh2 opens one
// channel at a time.
//
// Written bytes are pipelined: up to 2 MiB of a file may stay unacknowledged between two of its writes.
// Before any other operation runs on a channel, the pending bytes of every other file of that channel are
// completed (settled); a failure to complete them is that operation's failure, and it does not run.
//
// A write request that the server refuses ends the connection too, at the end of the operation that met it:
// libssh2 then drops the file's queued requests, a partly sent one included, which leaves the SFTP stream
// out of step with the server (the next request would wait for an answer that never comes).
//
// A keep-alive goes out every 15 s (the first 15 s after the start) when no operation runs and nothing is
// pending.
//
// The end (a close, or a stall, a cancellation or a lost write of an operation) first marks the connection
// ending and wakes every operation that waits on the socket: each wait from then on fails at once with "the
// connection is closed", and a new operation gets no channel. An operation cut short may still call libssh2
// on its way out (to close a folder it listed, say), so the session and its channels are freed only when no
// operation is in the bridge any more, by the last one out or by the close, which waits for it. The goodbye
// is said only when no operation was cut short (a cut one may have left a request half sent).
//
// Ownership: the bridge owns the socket, the libssh2 session and its SFTP channels. The SFTP session and its
// readers and writers share it; when the last of them lets go, the connection is closed gracefully on a
// background thread, so that a holder on the GUI thread is never held up by the network.

#include "SFTPAdapter/SFTPFile.h"
#include "SFTPAdapter/SSHConnection.h"
#include "TransferCore/CancelFlag.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <variant>
#include <vector>

#include <libssh2.h>
#include <libssh2_sftp.h>

namespace corvane {

class RepeatingTimer;

struct SFTPBridgeSettings {
    // How long one wait may see no progress before the connection counts as stalled.
    std::chrono::milliseconds stallLimit = std::chrono::seconds(30);
    // Time between keep-alive ticks, also given to libssh2 as its keep-alive interval.
    std::chrono::milliseconds keepAliveInterval = std::chrono::seconds(15);
};

// Whether an operation gives up when its caller asks it to stop. A cancellable operation that is stopped
// while it waits on the socket fails with TransferError::cancelled() and ends the connection; any other
// operation runs to its end whatever its caller asks (or until the connection ends).
enum class Cancellable { no, yes };

enum class TearDown {
    graceful, // closes the open handles, shuts SFTP down and says goodbye ("closing")
    abrupt,   // after a stall or a cancellation: shuts the socket down and frees everything, sending nothing
};

// Whether an operation leaves the unacknowledged bytes of the file it works on pending (its write adds to
// them) or has them completed first, as every other file's on its channel.
enum class OwnPendingBytes { settled, kept };

// The file an operation works on, if any: the operation runs on the SFTP channel that opened it.
struct OnFile {
    const SFTPFile *file = nullptr;
    OwnPendingBytes own = OwnPendingBytes::settled;
};

class SFTPBridge {
public:
    // At most this many written bytes of a file stay unacknowledged between two of its writes.
    static constexpr std::size_t pipelineWindow = 2 * 1024 * 1024;
    // At most this many SFTP channels on the connection (a server's usual limit of sessions on one connection
    // is 10).
    static constexpr std::size_t channelLimit = 8;

    // Takes over a signed-in connection with its SFTP subsystem started (its first channel) and starts the
    // keep-alive timer; `queueLabel` names the connection. Does not block.
    static std::shared_ptr<SFTPBridge> make(SSHConnection connection, LIBSSH2_SFTP *sftp,
                                            std::string queueLabel, SFTPBridgeSettings settings = {});

    // Tears the connection down gracefully, on the thread that lets go of the last reference (see make's
    // deleter: a background thread).
    ~SFTPBridge();

    SFTPBridge(const SFTPBridge &) = delete;
    SFTPBridge &operator=(const SFTPBridge &) = delete;

    // The connection's full label ("app.corvane.sftp." + host + "." + UUID).
    const std::string &label() const { return label_; }

    // Runs `body(*this)` on the calling thread as one operation, on the channel of `onFile`'s file (else on
    // any free one), after settling the pending bytes of that channel's files (but the file's own when
    // `onFile` keeps them), and gives back what the body returns or throws. Blocks until then, waiting for a
    // channel when all are busy (the connection's end stops that wait too); never call it from inside a
    // body. With Cancellable::yes a stop requested on
    // `stop` ends the body's next socket wait; otherwise `stop` is not looked at.
    template <typename Body>
    std::invoke_result_t<Body &, SFTPBridge &> perform(Cancellable cancellable, OnFile onFile,
                                                       const std::stop_token &stop, Body &&body)
    {
        using Result = std::invoke_result_t<Body &, SFTPBridge &>;
        if constexpr (std::is_void_v<Result>) {
            run(cancellable, onFile, stop, [&] { body(*this); });
        } else {
            std::optional<Result> result;
            run(cancellable, onFile, stop, [&] { result.emplace(body(*this)); });
            return std::move(*result);
        }
    }

    // An operation on no file that no stop ends.
    template <typename Body> std::invoke_result_t<Body &, SFTPBridge &> perform(Body &&body)
    {
        return perform(Cancellable::no, OnFile{}, std::stop_token(), std::forward<Body>(body));
    }

    // Ends the connection (see the top of this file): the operations in flight fail at their next wait (a
    // wait under way is woken) and later ones at once, with "the connection is closed"; then the session is
    // freed, gracefully when none was cut short. Never fails; blocks until the last operation is out and the
    // connection torn down, which takes no network wait of theirs, but the goodbye may take the tear-down's
    // time limit: call it off the GUI thread.
    void close() noexcept;

    // Whether the connection has ended or is ending (after a stall, a cancellation, a lost write or a
    // close). Any thread; does not block.
    bool ended() const noexcept { return ended_.load(); }

    // ---- Everything below runs inside a body, holding the turn. ----

    LIBSSH2_SESSION *session() const { return session_; }
    // The operation's SFTP channel; none for an operation begun once the connection was ending.
    LIBSSH2_SFTP *sftp() const;

    // Keeps the turn through every later wait of this operation: for one that opens a channel of the
    // session, which libssh2 does one at a time.
    void keepTurn();

    // Throws connectionClosedError() once the connection is ending.
    void requireOpen() const;

    // Runs `call` until it answers something other than LIBSSH2_ERROR_EAGAIN, waiting on the socket in
    // between; returns that answer. Throws what waitForSocket throws.
    template <typename Call> auto retrying(Call &&call) -> decltype(call())
    {
        for (;;) {
            auto answer = call();
            if (answer != LIBSSH2_ERROR_EAGAIN)
                return answer;
            waitForSocket();
        }
    }

    // For the calls that return a handle: runs `call` while it returns none and the session's last error
    // is LIBSSH2_ERROR_EAGAIN; returns the handle, or none on any other failure.
    template <typename Call> auto retryingHandle(Call &&call) -> decltype(call())
    {
        for (;;) {
            auto handle = call();
            if (handle != nullptr || libssh2_session_last_errno(session_) != LIBSSH2_ERROR_EAGAIN)
                return handle;
            waitForSocket();
        }
    }

    // Runs `call` until its request is wholly sent: until it answers anything but LIBSSH2_ERROR_EAGAIN, or
    // answers that while libssh2 waits only to read (the request is out, its answer not in yet). Returns
    // the last answer. A request left unanswered must be answered (`retrying` the same call) before the
    // operation ends, whatever else fails: libssh2 keeps one state per request kind and would hand the
    // left-over answer to the next request of that kind. Requests of different kinds may be out together.
    template <typename Call> auto sendOnly(Call &&call) -> decltype(call())
    {
        for (;;) {
            auto answer = call();
            if (answer != LIBSSH2_ERROR_EAGAIN || !sendingStill())
                return answer;
            waitForSocket();
        }
    }

    // sendOnly for the calls that return a handle: none while the session's last error is
    // LIBSSH2_ERROR_EAGAIN and libssh2 waits only to read means sent and not answered yet.
    template <typename Call> auto sendOnlyHandle(Call &&call) -> decltype(call())
    {
        for (;;) {
            auto handle = call();
            if (handle != nullptr || libssh2_session_last_errno(session_) != LIBSSH2_ERROR_EAGAIN ||
                !sendingStill())
                return handle;
            waitForSocket();
        }
    }

    // Whether a call that would block still has bytes of its request to send.
    bool sendingStill() const
    {
        return (libssh2_session_block_directions(session_) & LIBSSH2_SESSION_BLOCK_OUTBOUND) != 0;
    }

    // One wait for the socket in the direction libssh2 needs. Throws connectionStalledError() (marking the
    // connection stalled), in a cancellable operation whose caller stopped TransferError::cancelled(), and
    // once the connection is ending (before the wait or during it) connectionClosedError().
    void waitForSocket();

    // Hands `file`'s unacknowledged bytes to libssh2 until no more than `limit` remain. A failed write
    // request drops them, marks the file failed and throws the "write" error; the connection ends (abruptly)
    // at the end of the operation.
    void drain(SFTPFile &file, std::size_t limit);

    // What finishFile sends besides the bytes, the flush and the close, and what came of it.
    struct FileEnding {
        // Set through the handle (fsetstat) after the bytes and before the flush.
        std::optional<LIBSSH2_SFTP_ATTRIBUTES> attributesToSet;
        // Looked at (lstat) after the close.
        std::optional<std::string> pathToLook;
        // Looked at (lstat) with the flush: where the file is to be moved next.
        std::optional<std::string> targetToLook;
        // Filled in by finishFile: whether the server took the attributes, and the lstat's answer when it
        // succeeded; the target's lstat's answer, or its failure.
        bool attributesSet = false;
        std::optional<LIBSSH2_SFTP_ATTRIBUTES> found;
        std::optional<std::variant<LIBSSH2_SFTP_ATTRIBUTES, TransferError>> targetFound;
    };

    // Ends the writing of `file`: its unacknowledged bytes, then `ending`'s attributes, a flush
    // (fsync@openssh.com, where the server offers it), `ending`'s target's lstat, the close, and `ending`'s
    // lstat. Where the channel's window holds them all, the bytes, the attributes, the flush and the
    // target's lstat go out before any answer is read, and the close and the lstat together once those are
    // answered (libssh2 frees the handle as soon as it reads
    // the close's answer, so nothing of the handle may be asked after the close): two round trips in place of
    // five. The server takes the requests in the order they came, so the attributes follow the bytes, the
    // flush covers both, and the lstat sees the closed file. Otherwise each waits for the one before. Every
    // request is asked and answered whatever an earlier one answers, and the file counts as closed
    // afterwards. A refusal of the attributes or the lstat only shows in `ending`. Throws what drain throws,
    // then the flush's failure ("flush failed for <name>"), then the close's
    // ("close failed for <name>").
    void finishFile(SFTPFile &file, const std::string &name, FileEnding &ending);

    // Registers a file handle just opened on this operation's channel; it stays registered until closeFile
    // or the tear-down.
    std::shared_ptr<SFTPFile> registerFile(LIBSSH2_SFTP_HANDLE *handle);

    // Closes one file handle (its pending bytes are dropped; settle them first). Returns 0 on success or
    // when nothing was to be closed, else libssh2's nonzero answer (-1 when the wait failed). The file counts
    // as closed either way.
    int closeFile(SFTPFile &file);

    // closeFile with an lstat of `path` sent right behind the close where the channel's window holds both,
    // one round trip in place of two; `found` gets the lstat's answer when it succeeded. The lstat is asked
    // only when there was a handle to close.
    int closeFileAndLook(SFTPFile &file, const std::string &path,
                         std::optional<LIBSSH2_SFTP_ATTRIBUTES> &found);

private:
    SFTPBridge(SSHConnection connection, LIBSSH2_SFTP *sftp, std::string queueLabel,
               SFTPBridgeSettings settings);

    // One SFTP channel; `sftp` is none once the connection is torn down.
    struct Channel {
        LIBSSH2_SFTP *sftp = nullptr;
        bool busy = false;                    // an operation runs on it
        std::shared_ptr<SFTPFile> inFlight{}; // its file with unacknowledged bytes, if any
    };
    // What one operation carries from wait to wait.
    struct Operation {
        const CancelFlag *cancel = nullptr; // none: not cancellable
        Channel *channel = nullptr;
        bool keepsTurn = false;
        bool stalled = false;
        bool writeLost = false; // a write request failed (see the top of this file)
    };

    void startKeepAlive(std::weak_ptr<SFTPBridge> self);
    void keepAlive();

    // Runs `body` as one operation (perform's untyped half).
    void run(Cancellable cancellable, OnFile onFile, const std::stop_token &stop,
             const std::function<void()> &body);
    // With the turn held: the operation's channel, once it is free; opens one when all are busy and fewer
    // than channelLimit are open.
    Channel &takeChannel(std::unique_lock<std::mutex> &turn, const SFTPFile *file);
    // Opens one more channel for the current operation, keeping the turn; none when the server refuses it.
    Channel *openChannel();
    // Ends the current operation: ends the connection after a stall, a lost write or (when cancellable) a
    // cancellation, frees its channel, wakes the waiters, and tears the connection down when it is ending
    // and this was the last operation in it.
    void endOperation(Operation &operation, bool cancelled);
    // Marks the connection ending and wakes every operation waiting on the socket. Any thread.
    void beginEnd() noexcept;
    // With the turn held: abrupt once an operation was cut short or failed the connection, else graceful.
    TearDown endKind() const noexcept;
    // Frees the session, its channels and the socket. Idempotent; with the turn held and no operation in
    // the bridge.
    void tearDown(TearDown kind) noexcept;
    // An operation waiting on the socket, by the wake descriptor of its thread.
    struct Waiter {
        int wake = -1;
        LIBSSH2_CHANNEL *channel = nullptr; // its channel's; none wakes on any read
        std::size_t window = 0;             // the channel's send window when the wait began
        // Whether what was read has something for it: data of its channel, or more room to send on it.
        bool answered() const;
    };
    static Waiter waiterOf(const Operation &operation, int wake);
    // Registers a waiter for a wait; false (nothing registered) once the connection is ending.
    bool startWaiting(const Waiter &waiter);
    void stopWaiting(int wake);
    void settleInFlight(OnFile onFile);
    // Whether wakeWaiters makes sure that someone polls the socket: not when the caller is about to.
    enum class WaiterHandOver { no, yes };
    // When the socket was read since the last wake, wakes the waiters whose answer it took in; with
    // WaiterHandOver::yes, wakes one waiter when none was woken and none polls, to take the polling over.
    void wakeWaiters(WaiterHandOver handOver);
    // Drops `file`'s unacknowledged bytes after a failed write request, marks the file and the operation,
    // and throws the "write" error.
    [[noreturn]] void loseWrittenBytes(SFTPFile &file);
    // A request sent with others before any of their answers is read. An answer already read while the
    // others went out is kept, since libssh2 forgets a request once it answered it.
    struct TogetherRequest {
        bool wanted;
        std::function<int()> call;
        std::optional<int> answer{};
        // A failed answer's SFTP status, read as it came (currentSftpStatus): libssh2 keeps only the
        // channel's last one, and later answers may have come before this one is looked at.
        unsigned long status = 0;
    };
    // Whether the channel's window takes `bytes` more without a request waiting for it.
    bool windowHolds(std::size_t bytes) const;
    // Sends each wanted request in turn without reading an answer.
    void sendTogether(std::initializer_list<TogetherRequest *> requests);
    // The request's answer: the one kept, else read now.
    int answerOf(TogetherRequest &request);
    // Keeps `answer` as the request's, with its status when it failed.
    void keepAnswer(TogetherRequest &request, int answer);
    // Takes `file` out of the open files and marks it closed; returns the registration, which keeps the
    // handle's bookkeeping alive until its close is answered.
    std::shared_ptr<SFTPFile> forget(SFTPFile &file);
    // Waits for `events` within the stall limit; throws as waitForSocket does.
    void waitForEvents(short events);

    const SFTPBridgeSettings settings_;
    const std::string label_;
    std::unique_ptr<RepeatingTimer> keepAliveTimer_;

    // The turn: held while libssh2 is called or any member below up to wakeGuard_ is touched.
    std::mutex turn_;
    std::condition_variable operationEnded_; // a channel was freed, or the last operation may be out
    int socket_ = -1;
    LIBSSH2_SESSION *session_ = nullptr;
    std::vector<std::unique_ptr<Channel>> channels_;
    Channel closedChannel_{};      // what an operation gets once the connection is ending: no SFTP channel
    bool channelsRefused_ = false; // the server refused a further channel: none is asked for again
    std::unordered_map<const SFTPFile *, std::shared_ptr<SFTPFile>> openFiles_;
    Operation *current_ = nullptr; // the operation holding the turn
    std::size_t operations_ = 0;   // operations in the bridge, waiting ones included
    bool endsAbruptly_ = false;    // see endKind
    // Bytes read from the socket (counted by the session's receive callback), and their count at the last
    // wake.
    std::uint64_t received_ = 0;
    std::uint64_t receivedAtWake_ = 0;

    bool polling_ = false; // an operation waiting without the turn polls the socket

    // Guards waiting_; taken after the turn when both are, and alone by beginEnd.
    std::mutex wakeGuard_;
    std::vector<Waiter> waiting_; // the operations waiting on the socket
    std::atomic<bool> ended_{false};
};

} // namespace corvane
