/*
 * Shares one non-blocking libssh2 session among operations running on many threads. An operation
 * enters through run, takes the turn and a channel, settles that channel's pending bytes, runs its
 * body and leaves through endOperation. Inside a body, libssh2 calls that would block go through
 * waitForEvents, which usually gives the turn away, so current_ has to be cleared and restored
 * around each such wait. Written bytes stay with their file until the server acknowledges them,
 * and the channel remembers that file so that a later operation can complete them. The end is
 * marked first through beginEnd; tearDown frees the session once operations_ has dropped to zero.
 */
#include "SFTPAdapter/SFTPBridge.h"
#include "TransferCore/IgnoredFailure.h"

#include "SFTPAdapter/BackgroundTeardown.h"
#include "SFTPAdapter/ConnectionStateErrors.h"
#include "SFTPAdapter/RepeatingTimer.h"
#include "SFTPAdapter/SSHErrors.h"
#include "SFTPAdapter/SSHKeepAlive.h"
#include "SFTPAdapter/SocketWait.h"

#include <cerrno>
#include <utility>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace corvane {
namespace {

constexpr int disconnectByApplication = SSH_DISCONNECT_BY_APPLICATION;
// Applies to each blocking libssh2 call of the tear-down, not to the tear-down as a whole.
constexpr long tearDownTimeoutMilliseconds = 3000;
// More than the headers of the write requests of up to the pipeline window (libssh2 sends at most 30,000
// bytes in one) and an attribute, a flush, a close and two lstat requests with the longest handle a server
// may give (256 bytes), the lstats' paths aside.
constexpr std::size_t finishRequestsRoom = 16 * 1024;
// How long a waiter that does not poll the socket sleeps before it looks again, for what no read announces
// (see the bridge's header).
constexpr std::chrono::milliseconds relookInterval{1000};

// The socket events to wait for. libssh2 may report only that a send would block while the server, whose
// answers fill our receive buffer, waits for us to read before it reads again (a deep read-ahead does
// that); so a blocked send also wakes on readable data, which the library's next call takes in.
short pollEventsFor(LIBSSH2_SESSION *session)
{
    const int directions = libssh2_session_block_directions(session);
    // Compared for equality, not tested as a bit: when both directions block, or none is reported,
    // the wait covers both events.
    if (directions == LIBSSH2_SESSION_BLOCK_INBOUND)
        return POLLIN;
    return POLLIN | POLLOUT;
}

// Counts the bytes the session reads, so that an operation knows whether its turn took in answers that others
// wait for. Answers as libssh2's own receive does: the byte count, or the negated errno.
LIBSSH2_RECV_FUNC(countingReceive)
{
    const ssize_t answer = ::recv(socket, buffer, length, flags);
    // An interrupted read is passed on as "would block", so that the caller's retry loop repeats
    // it instead of treating it as a broken connection. Failures return before the count, so
    // received_ grows only by bytes that really came in.
    if (answer < 0)
        return errno == EINTR ? -EAGAIN : -errno;
    *static_cast<std::uint64_t *>(*abstract) += static_cast<std::uint64_t>(answer);
    return answer;
}

// The calling thread's wake descriptor: an eventfd, written to wake it from a wait on the socket.
int threadWakeDescriptor()
{
    // Closes the descriptor when its thread ends. The value stays negative if eventfd failed;
    // waitForEvents then polls the socket itself, since nobody could wake it.
    struct Descriptor {
        int value = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        ~Descriptor()
        {
            if (value >= 0)
                ::close(value);
        }
    };
    // One per thread is enough, because operations do not nest and a thread is therefore in one
    // wait at a time. It also serves as the waiter's identity in stopWaiting.
    thread_local const Descriptor descriptor;
    return descriptor.value;
}

// The turn let go for the length of a wait, and taken again however it ends.
class TurnLetGo {
public:
    // The unique_lock in run still counts itself as owner while the mutex is let go here. The
    // destructor must therefore lock again even when the wait throws, or that lock would later
    // unlock a mutex this thread does not hold.
    explicit TurnLetGo(std::mutex &turn) : turn_(turn) { turn_.unlock(); }
    ~TurnLetGo() { turn_.lock(); }
    TurnLetGo(const TurnLetGo &) = delete;
    TurnLetGo &operator=(const TurnLetGo &) = delete;

private:
    std::mutex &turn_;
};

// The last reference goes: tear the connection down on a thread of its own, since the holder may be the
// GUI thread, or the bridge's own timer (which the tear-down stops and waits for).
void deleteInBackground(SFTPBridge *bridge) noexcept
{
    runTeardownInBackground([bridge] { delete bridge; });
}

} // namespace

std::shared_ptr<SFTPBridge> SFTPBridge::make(SSHConnection connection, LIBSSH2_SFTP *sftp,
                                             std::string queueLabel, SFTPBridgeSettings settings)
{
    std::shared_ptr<SFTPBridge> bridge(
        new SFTPBridge(std::move(connection), sftp, std::move(queueLabel), settings), deleteInBackground);
    // Done here and not in the constructor, since the timer needs a weak reference and that exists
    // only once the shared_ptr does.
    bridge->startKeepAlive(bridge);
    return bridge;
}

SFTPBridge::SFTPBridge(SSHConnection connection, LIBSSH2_SFTP *sftp, std::string queueLabel,
                       SFTPBridgeSettings settings)
    : settings_(settings), label_(std::move(queueLabel))
{
    // From here on the bridge owns the handles, and tearDown frees them.
    const SSHConnection::Handles handles = connection.release();
    socket_ = handles.socket;
    session_ = handles.session;
    channels_.push_back(std::make_unique<Channel>(Channel{.sftp = sftp}));
    // The session's abstract pointer is aimed at received_ before the receive callback is
    // installed, since the callback adds to whatever it points to. The member's address is stable
    // because the bridge can't be copied.
    libssh2_session_set_blocking(session_, 0);
    *libssh2_session_abstract(session_) = &received_;
    libssh2_session_callback_set(session_, LIBSSH2_CALLBACK_RECV, reinterpret_cast<void *>(&countingReceive));
    // libssh2 takes whole seconds and reads 0 as "no keep-alives", so short intervals are raised:
    // 15,000 ms gives 15, while 400 ms is cut to 0 and becomes 1.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(settings_.keepAliveInterval);
    libssh2_keepalive_config(session_, 0, static_cast<unsigned>(std::max<long long>(1, seconds.count())));
}

SFTPBridge::~SFTPBridge()
{
    // Stopped before the members its tick uses go away. After a close() the tearDown below finds
    // no session and no socket and does nothing more.
    keepAliveTimer_.reset();
    const std::lock_guard turn(turn_);
    tearDown(endKind());
}

void SFTPBridge::startKeepAlive(std::weak_ptr<SFTPBridge> self)
{
    // The tick holds a weak reference: a strong one would make the bridge own a timer that owns
    // the bridge, and the last reference would never go.
    keepAliveTimer_ =
        std::make_unique<RepeatingTimer>("app.corvane.keepalive", settings_.keepAliveInterval, [self] {
            if (const std::shared_ptr<SFTPBridge> bridge = self.lock())
                bridge->keepAlive();
        });
}

void SFTPBridge::keepAlive()
{
    // Never waits for the turn: a tick that finds it taken is simply skipped. tearDown relies on
    // this, as it stops the timer while holding the turn.
    const std::unique_lock turn(turn_, std::try_to_lock);
    // The count is needed besides the lock, because an operation waiting for its answer has let
    // the turn go and is still under way.
    if (!turn || operations_ > 0 || ended_ || session_ == nullptr)
        return;
    for (const auto &channel : channels_)
        if (channel->inFlight != nullptr)
            return;
    sendKeepAliveIfIdle(session_, socket_);
}

void SFTPBridge::close() noexcept
{
    // Comes before the turn is taken: an operation that keeps its turn through a wait would
    // otherwise hold this thread up until that wait ended by itself.
    beginEnd();
    std::unique_lock turn(turn_);
    operationEnded_.notify_all(); // the operations waiting for a channel see the end
    // The wait releases the turn so that the operations can get out. Those still queueing for a
    // channel are counted too. The last one out tears down itself, so the call below has work only
    // when none was running.
    operationEnded_.wait(turn, [this] { return operations_ == 0; });
    tearDown(endKind());
}

void SFTPBridge::beginEnd() noexcept
{
    // Setting the flag and waking happen under the guard that startWaiting also takes. A waiter
    // thus either is registered in time to be woken or sees ended_ and does not sleep; no wake-up
    // falls in between.
    const std::lock_guard guard(wakeGuard_);
    ended_ = true;
    for (const Waiter &waiter : waiting_)
        ::eventfd_write(waiter.wake, 1);
}

TearDown SFTPBridge::endKind() const noexcept
{
    return endsAbruptly_ ? TearDown::abrupt : TearDown::graceful;
}

void SFTPBridge::run(Cancellable cancellable, OnFile onFile, const std::stop_token &stop,
                     const std::function<void()> &body)
{
    CancelFlag flag;
    // Declared after the flag and so destroyed before it; the destructor waits for a callback
    // running on another thread, which keeps the flag alive for it. If the stop was requested
    // earlier, the callback runs right here.
    std::stop_callback raiseOnStop(stop, [&flag] { flag.raise(); });
    Operation operation{.cancel = cancellable == Cancellable::yes ? &flag : nullptr};
    std::unique_lock turn(turn_);
    // Counted before a channel is found, so that close() also waits for operations that are still
    // queueing for one.
    ++operations_;
    current_ = &operation;
    try {
        operation.channel = &takeChannel(turn, onFile.file);
        // A failure to settle throws before the body has started, so the body never runs on a
        // channel with a failed write behind it.
        settleInFlight(onFile);
        body();
    } catch (const TransferError &error) {
        // Only a cancellable operation ends the connection this way; endOperation checks
        // operation.cancel as well.
        endOperation(operation, error.category() == TransferErrorCategory::cancelled);
        throw;
    } catch (...) {
        endOperation(operation, false);
        throw;
    }
    endOperation(operation, false);
}

SFTPBridge::Channel &SFTPBridge::takeChannel(std::unique_lock<std::mutex> &turn, const SFTPFile *file)
{
    // Kept locally because current_ belongs to other operations while this one sleeps.
    Operation &operation = *current_;
    for (;;) {
        // Looked at again after every sleep, as the end of the connection wakes this loop too. The
        // shared closedChannel_ is not marked busy, so several operations may hold it at once.
        if (ended_ || session_ == nullptr)
            return closedChannel_; // ending: the body finds the connection closed
        // A file's operations run on the channel that opened it; any other on any free one, or a new one.
        const bool bound = file != nullptr && file->channel != nullptr;
        Channel *chosen = nullptr;
        for (const auto &channel : channels_)
            if (!channel->busy && (!bound || channel->sftp == file->channel)) {
                chosen = channel.get();
                break;
            }
        // A bound operation never opens a channel, since its handle is valid only on the one that
        // made it. Otherwise, with 3 channels open and busy a fourth is opened; with 8 busy the
        // operation sleeps until one is freed.
        if (chosen == nullptr && !bound && !channelsRefused_ && channels_.size() < channelLimit)
            chosen = openChannel();
        if (chosen != nullptr) {
            chosen->busy = true;
            return *chosen;
        }
        current_ = nullptr;
        operationEnded_.wait(turn);
        current_ = &operation;
    }
}

SFTPBridge::Channel *SFTPBridge::openChannel()
{
    // The earlier value is put back on success, so that the body may let the turn go again. If the
    // wait throws, the operation ends and the value no longer matters.
    const bool keptTurn = std::exchange(current_->keepsTurn, true);
    LIBSSH2_SFTP *sftp = retryingHandle([&] { return libssh2_sftp_init(session_); });
    current_->keepsTurn = keptTurn;
    if (sftp == nullptr) {
        // Stays set for the life of the bridge. Returning none makes takeChannel wait for one of
        // the channels already open.
        channelsRefused_ = true;
        logIgnoredFailure("SFTPSession", "the server refused a further SFTP channel", label_);
        return nullptr;
    }
    channels_.push_back(std::make_unique<Channel>(Channel{.sftp = sftp}));
    return channels_.back().get();
}

void SFTPBridge::endOperation(Operation &operation, bool cancelled)
{
    // In these cases a request may be half sent or unanswered, so the connection can't be used
    // further and must end without a goodbye.
    if (operation.stalled || operation.writeLost || (operation.cancel != nullptr && cancelled)) {
        endsAbruptly_ = true;
        beginEnd();
    }
    if (operation.channel != nullptr)
        operation.channel->busy = false;
    current_ = nullptr;
    --operations_;
    // This thread stops reading the socket here, so someone else must be polling it if others
    // still wait.
    wakeWaiters(WaiterHandOver::yes);
    if (ended_ && operations_ == 0)
        tearDown(endKind()); // the last operation out of an ending connection frees it
    // Wakes all, not one: the freed channel may be of no use to a file bound to another, and
    // close() sleeps on the same condition.
    operationEnded_.notify_all();
}

LIBSSH2_SFTP *SFTPBridge::sftp() const
{
    return current_ != nullptr && current_->channel != nullptr ? current_->channel->sftp : nullptr;
}

void SFTPBridge::keepTurn()
{
    current_->keepsTurn = true;
}

void SFTPBridge::requireOpen() const
{
    if (ended_ || session_ == nullptr || sftp() == nullptr)
        throw connectionClosedError();
}

void SFTPBridge::waitForEvents(short events)
{
    Operation &operation = *current_;
    if (session_ == nullptr || socket_ < 0) {
        operation.stalled = true;
        throw connectionStalledError();
    }
    // When the turn is kept, the wake of other waiters is only put off: receivedAtWake_ stays as
    // it was, so the next wakeWaiters still sees that bytes came in.
    const bool keepsTurn = operation.keepsTurn || sendingStill();
    if (!keepsTurn)
        wakeWaiters(WaiterHandOver::no);
    const int wake = threadWakeDescriptor();
    SocketWaitResult result = SocketWaitResult::ready;
    // When nothing was registered, the result stays at ready, but the check of ended_ below
    // throws.
    if (startWaiting(waiterOf(operation, wake))) {
        if (keepsTurn) {
            result = waitForSocketEvents(socket_, events, settings_.stallLimit, operation.cancel, wake);
        } else {
            // One waiter polls the socket; the others sleep until whoever reads their answer wakes them.
            const bool takesPolling = !std::exchange(polling_, true);
            // A thread without a wake descriptor polls even if another does already; polling_ then
            // stays with the one that set it.
            const bool polls = takesPolling || wake < 0;
            const int socket = polls ? socket_ : -1;
            // Cleared while the turn is away, since others set it to their own operation, and
            // restored once TurnLetGo has locked again.
            current_ = nullptr;
            {
                const TurnLetGo letGo(turn_);
                result = waitForSocketEvents(socket, events, polls ? settings_.stallLimit : relookInterval,
                                             operation.cancel, wake);
            }
            current_ = &operation;
            if (takesPolling)
                polling_ = false;
            if (!polls && result == SocketWaitResult::gaveUp)
                result = SocketWaitResult::ready; // the poller judges stalls; this one only looks again
        }
        stopWaiting(wake);
    }
    // Looked at before the result, so the end of the connection wins over a readiness or a
    // cancellation that arrived with it.
    if (ended_) {
        // Cut short by the connection's end: a request of this operation may be half sent or unanswered, so
        // the end says no goodbye.
        endsAbruptly_ = true;
        throw connectionClosedError();
    }
    switch (result) {
    // Ready is no promise that the answer is there: the retry loops repeat their call and come
    // back here if it still would block.
    case SocketWaitResult::ready:
        return;
    case SocketWaitResult::cancelled:
        throw TransferError::cancelled();
    case SocketWaitResult::gaveUp:
        operation.stalled = true;
        throw connectionStalledError();
    }
}

SFTPBridge::Waiter SFTPBridge::waiterOf(const Operation &operation, int wake)
{
    // Calls libssh2, so it must run before the turn is let go.
    LIBSSH2_SFTP *sftp = operation.channel != nullptr ? operation.channel->sftp : nullptr;
    LIBSSH2_CHANNEL *channel = sftp != nullptr ? libssh2_sftp_get_channel(sftp) : nullptr;
    return Waiter{.wake = wake,
                  .channel = channel,
                  .window = channel != nullptr ? libssh2_channel_window_write(channel) : 0};
}

bool SFTPBridge::Waiter::answered() const
{
    // With a window of 1,000 bytes at the start of the wait, an adjustment to 33,000 wakes the
    // waiter; data for another channel alone does not.
    return channel == nullptr || libssh2_poll_channel_read(channel, 0) > 0 ||
           libssh2_channel_window_write(channel) > window;
}

bool SFTPBridge::startWaiting(const Waiter &waiter)
{
    const std::lock_guard guard(wakeGuard_);
    if (ended_)
        return false;
    waiting_.push_back(waiter);
    return true;
}

void SFTPBridge::stopWaiting(int wake)
{
    const std::lock_guard guard(wakeGuard_);
    std::erase_if(waiting_, [wake](const Waiter &waiter) { return waiter.wake == wake; });
}

void SFTPBridge::wakeWaiters(WaiterHandOver handOver)
{
    // Compares counts, so each read is announced once: with 5,000 bytes received and 4,200 at the
    // last wake the waiters are checked, and a second call right after it finds 5,000 twice and
    // checks none.
    const bool read = received_ != receivedAtWake_;
    receivedAtWake_ = received_;
    const std::lock_guard guard(wakeGuard_);
    bool woken = false;
    if (read)
        for (const Waiter &waiter : waiting_)
            if (waiter.answered()) {
                ::eventfd_write(waiter.wake, 1);
                woken = true;
            }
    // A woken waiter polls in its next wait, or hands the polling on when its operation ends; with none
    // woken, one is woken to take the polling over.
    if (handOver == WaiterHandOver::yes && !woken && !polling_ && !waiting_.empty())
        ::eventfd_write(waiting_.front().wake, 1);
}

void SFTPBridge::waitForSocket()
{
    // Without a session the events do not matter, as waitForEvents throws before it uses them.
    waitForEvents(session_ == nullptr ? POLLIN | POLLOUT : pollEventsFor(session_));
}

void SFTPBridge::drain(SFTPFile &file, std::size_t limit)
{
    using Clock = std::chrono::steady_clock;
    // Start of the present run of zero answers. Each wait may end quickly because something else
    // became readable, so the stall limit of a single wait would not notice that no byte is being
    // acknowledged.
    std::optional<Clock::time_point> firstZero;
    while (file.unacknowledged.size() > limit) {
        // Taken anew in each round, since consuming moves the start. libssh2 must be given the
        // same unacknowledged bytes again: it remembers how many of them it has sent and answers
        // with the number acknowledged. With 300 KB pending and a limit of 200 KB, the loop ends
        // once at least 100 KB are acknowledged.
        const auto pending = file.unacknowledged.view();
        const ssize_t answer =
            libssh2_sftp_write(file.pointer, reinterpret_cast<const char *>(pending.data()), pending.size());
        if (answer == LIBSSH2_ERROR_EAGAIN) {
            waitForSocket();
        } else if (answer < 0) {
            loseWrittenBytes(file);
        } else if (answer > 0) {
            file.unacknowledged.consume(static_cast<std::size_t>(answer));
            firstZero.reset();
        } else {
            const Clock::time_point now = Clock::now();
            if (!firstZero)
                firstZero = now;
            else if (now - *firstZero > settings_.stallLimit) {
                current_->stalled = true;
                throw connectionStalledError();
            }
            // A zero answer leaves just the server's acknowledgement to wait for, so room to send
            // is no reason to wake.
            waitForEvents(POLLIN);
        }
    }
    // Keeps the channel's slot in step: it holds the file exactly while bytes are pending, and its
    // reference keeps the file alive for settleInFlight. The file must be registered, or the
    // lookup throws.
    std::shared_ptr<SFTPFile> &inFlight = current_->channel->inFlight;
    if (file.unacknowledged.empty()) {
        if (inFlight.get() == &file)
            inFlight.reset();
    } else if (inFlight.get() != &file) {
        inFlight = openFiles_.at(&file);
    }
}

void SFTPBridge::loseWrittenBytes(SFTPFile &file)
{
    // Read first, while libssh2's last error is still that of the write.
    TransferError error = sftpError(sftp(), session_, "write", "");
    file.unacknowledged.clear();
    file.failure = error;
    // Makes endOperation end the connection, even if the body catches the error.
    current_->writeLost = true;
    if (current_->channel->inFlight.get() == &file)
        current_->channel->inFlight.reset();
    throw error;
}

void SFTPBridge::finishFile(SFTPFile &file, const std::string &name, FileEnding &ending)
{
    LIBSSH2_SFTP_HANDLE *handle = file.pointer;
    LIBSSH2_SFTP_ATTRIBUTES toSet = ending.attributesToSet.value_or(LIBSSH2_SFTP_ATTRIBUTES{});
    LIBSSH2_SFTP_ATTRIBUTES found{};
    const std::string &path = ending.pathToLook ? *ending.pathToLook : name;
    const auto set = [&] { return libssh2_sftp_fstat_ex(handle, &toSet, 1); };
    const auto flush = [&] { return libssh2_sftp_fsync(handle); };
    const auto close = [&] { return libssh2_sftp_close_handle(handle); };
    const auto look = [&] {
        return libssh2_sftp_stat_ex(sftp(), path.data(), static_cast<unsigned int>(path.size()),
                                    LIBSSH2_SFTP_LSTAT, &found);
    };
    TogetherRequest setting{ending.attributesToSet.has_value(), set};
    TogetherRequest flushing{true, flush};
    TogetherRequest closing{true, close};
    TogetherRequest looking{ending.pathToLook.has_value(), look};
    LIBSSH2_SFTP_ATTRIBUTES atTarget{};
    // Falls back to the name only so that the reference is valid; unwanted requests are not sent.
    const std::string &target = ending.targetToLook ? *ending.targetToLook : name;
    TogetherRequest lookingAtTarget{ending.targetToLook.has_value(), [&] {
                                        return libssh2_sftp_stat_ex(sftp(), target.data(),
                                                                    static_cast<unsigned int>(target.size()),
                                                                    LIBSSH2_SFTP_LSTAT, &atTarget);
                                    }};
    // For example, 1,048,576 pending bytes and two paths of 40 bytes need a window of 1,048,576 +
    // 16,384 + 80 = 1,065,040 bytes. With less, each request below is sent by answerOf when its
    // turn comes.
    const std::size_t pending = file.unacknowledged.size();
    // Room for the bytes, the requests' headers, the others and the longest path: no request waits for the
    // window.
    const bool together = windowHolds(pending + finishRequestsRoom + path.size() + target.size());
    if (together) {
        if (pending > 0) {
            const auto bytes = file.unacknowledged.view();
            const ssize_t answer = sendOnly([&] {
                return libssh2_sftp_write(handle, reinterpret_cast<const char *>(bytes.data()), bytes.size());
            });
            // EAGAIN means here that the bytes are out and not acknowledged yet; drain collects
            // those answers later. Any other negative answer is a failed write.
            if (answer < 0 && answer != LIBSSH2_ERROR_EAGAIN)
                loseWrittenBytes(file);
            if (answer > 0)
                file.unacknowledged.consume(static_cast<std::size_t>(answer));
        }
        sendTogether({&setting, &flushing, &lookingAtTarget});
    }
    // Comes before the other answers are used: a lost write throws here, so no flush or close is
    // reported as having covered the bytes. Without the joint sending, this is where the bytes
    // first go out.
    drain(file, 0);
    if (setting.wanted)
        ending.attributesSet = answerOf(setting) == 0;
    // Held back and not thrown at once, so that the close is still asked and answered. A flush
    // failure is the one reported if the close fails too.
    std::optional<TransferError> failure;
    if (answerOf(flushing) != 0 && flushing.status != LIBSSH2_FX_OP_UNSUPPORTED)
        failure = sftpError(flushing.status, session_, "flush", name);
    if (lookingAtTarget.wanted) {
        if (answerOf(lookingAtTarget) == 0)
            ending.targetFound = atTarget;
        else
            ending.targetFound = sftpError(lookingAtTarget.status, session_, "stat", target);
    }
    // Asked only now that everything else of the handle is answered: libssh2 frees the handle, with what it
    // still expects for it, as soon as it reads the close's answer.
    if (together)
        sendTogether({&closing, &looking});
    // Removed from the open files so that a tear-down does not close the handle a second time; the
    // local reference keeps the file's record until the close is answered.
    const std::shared_ptr<SFTPFile> keep = forget(file);
    if (answerOf(closing) != 0 && !failure)
        failure = sftpError(closing.status, session_, "close", name);
    if (looking.wanted && answerOf(looking) == 0)
        ending.found = found;
    if (failure)
        throw *failure;
}

void SFTPBridge::settleInFlight(OnFile onFile)
{
    std::shared_ptr<SFTPFile> &inFlight = current_->channel->inFlight;
    if (inFlight == nullptr || (inFlight.get() == onFile.file && onFile.own == OwnPendingBytes::kept))
        return;
    // The slot is emptied first and the local reference keeps the file alive. With a limit of 0,
    // drain returns only when nothing is pending, so the slot stays empty.
    const std::shared_ptr<SFTPFile> file = std::exchange(inFlight, nullptr);
    if (!file->closed && !file->unacknowledged.empty() && sftp() != nullptr)
        drain(*file, 0);
}

std::shared_ptr<SFTPFile> SFTPBridge::registerFile(LIBSSH2_SFTP_HANDLE *handle)
{
    auto file = std::make_shared<SFTPFile>(handle);
    // takeChannel later compares this with its channels to bring the file's operations back to the
    // same one.
    file->channel = sftp();
    openFiles_.emplace(file.get(), file);
    return file;
}

std::shared_ptr<SFTPFile> SFTPBridge::forget(SFTPFile &file)
{
    file.closed = true;
    file.unacknowledged.clear();
    if (current_->channel->inFlight.get() == &file)
        current_->channel->inFlight.reset();
    // Throws if the file is not registered, so callers must not forget a file twice; closeFile
    // checks the closed mark for that.
    std::shared_ptr<SFTPFile> registration = openFiles_.at(&file);
    openFiles_.erase(&file);
    return registration;
}

int SFTPBridge::closeFile(SFTPFile &file)
{
    if (file.closed)
        return 0;
    const std::shared_ptr<SFTPFile> keep = forget(file);
    // Once the operation has no channel there is nothing to send the close on; the file merely
    // counts as closed.
    if (sftp() == nullptr)
        return 0;
    // The exception is swallowed so that clean-up code can call this, but a stall stays marked in
    // the operation and endOperation still ends the connection.
    try {
        return retrying([&] { return libssh2_sftp_close_handle(keep->pointer); });
    } catch (const TransferError &) {
        return -1;
    }
}

int SFTPBridge::closeFileAndLook(SFTPFile &file, const std::string &path,
                                 std::optional<LIBSSH2_SFTP_ATTRIBUTES> &found)
{
    if (file.closed || sftp() == nullptr)
        return closeFile(file);
    const std::shared_ptr<SFTPFile> keep = forget(file);
    LIBSSH2_SFTP_ATTRIBUTES attributes{};
    TogetherRequest closing{true, [&] { return libssh2_sftp_close_handle(keep->pointer); }};
    TogetherRequest looking{true, [&] {
                                return libssh2_sftp_stat_ex(sftp(), path.data(),
                                                            static_cast<unsigned int>(path.size()),
                                                            LIBSSH2_SFTP_LSTAT, &attributes);
                            }};
    try {
        // If the window is too small nothing is sent here, and answerOf sends the close and then
        // the lstat, each waiting for its answer.
        if (windowHolds(finishRequestsRoom + path.size()))
            sendTogether({&closing, &looking});
        const int closed = answerOf(closing);
        if (answerOf(looking) == 0)
            found = attributes;
        return closed;
    } catch (const TransferError &) {
        return -1;
    }
}

bool SFTPBridge::windowHolds(std::size_t bytes) const
{
    return libssh2_channel_window_write(libssh2_sftp_get_channel(sftp())) >= bytes;
}

void SFTPBridge::sendTogether(std::initializer_list<TogetherRequest *> requests)
{
    for (TogetherRequest *request : requests)
        if (request->wanted)
            if (const int answer = sendOnly(request->call); answer != LIBSSH2_ERROR_EAGAIN)
                keepAnswer(*request, answer);
}

int SFTPBridge::answerOf(TogetherRequest &request)
{
    // For a request already out, repeating the same call collects its answer; for one not yet
    // sent, it sends it and waits. A second look at the same request returns the kept answer.
    if (!request.answer)
        keepAnswer(request, retrying(request.call));
    return *request.answer;
}

void SFTPBridge::keepAnswer(TogetherRequest &request, int answer)
{
    request.answer = answer;
    if (answer != 0)
        request.status = currentSftpStatus(sftp(), session_);
}

void SFTPBridge::tearDown(TearDown kind) noexcept
{
    ended_ = true;
    keepAliveTimer_.reset();
    if (session_ != nullptr) {
        // The goodbye is sent with blocking calls, bounded by the timeout, since no retry loop
        // runs here any more.
        libssh2_session_set_blocking(session_, 1);
        libssh2_session_set_timeout(session_, tearDownTimeoutMilliseconds);
        if (kind == TearDown::abrupt && socket_ >= 0 && channels_.front()->sftp != nullptr) {
            // With the socket shut down, the one-byte read lets libssh2 meet the end of the stream
            // itself, so that freeing the session does not try to talk to the server.
            if (LIBSSH2_CHANNEL *channel = libssh2_sftp_get_channel(channels_.front()->sftp)) {
                ::shutdown(socket_, SHUT_RDWR);
                char byte = 0;
                libssh2_channel_read_ex(channel, 0, &byte, 1);
            }
        }
        // After one failed close the other handles and the channels are skipped. Otherwise each
        // could use up the time limit: 20 open handles at 3 s would take a minute.
        bool closesFailed = false;
        for (auto &[identity, file] : openFiles_) {
            if (file->closed)
                continue;
            // Readers and writers may still share the file, so it is marked closed and not just
            // dropped from the map.
            file->closed = true;
            file->unacknowledged.clear();
            if (kind == TearDown::graceful && !closesFailed && file->channel != nullptr)
                closesFailed = libssh2_sftp_close_handle(file->pointer) != 0;
        }
        openFiles_.clear();
        for (const auto &channel : channels_) {
            channel->inFlight.reset();
            if (channel->sftp != nullptr && kind == TearDown::graceful && !closesFailed)
                libssh2_sftp_shutdown(channel->sftp);
            // Makes sftp() answer none for this channel, so nobody reaches a freed handle through
            // it.
            channel->sftp = nullptr;
        }
        if (kind == TearDown::graceful)
            libssh2_session_disconnect_ex(session_, disconnectByApplication, "closing", "");
        libssh2_session_free(session_);
        // Cleared, like the socket below, so that a second tearDown from close() or the destructor
        // does nothing.
        session_ = nullptr;
    }
    if (socket_ >= 0) {
        ::close(socket_);
        socket_ = -1;
    }
}

} // namespace corvane
