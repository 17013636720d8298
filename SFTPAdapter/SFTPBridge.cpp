#include "SFTPAdapter/SFTPBridge.h"
#include "TransferCore/IgnoredFailure.h"

#include "SFTPAdapter/BackgroundTeardown.h"
#include "SFTPAdapter/ConnectionStateErrors.h"
#include "SFTPAdapter/RepeatingTimer.h"
#include "SFTPAdapter/SSHErrors.h"
#include "SFTPAdapter/SSHKeepAlive.h"
#include "SFTPAdapter/SocketWait.h"

#include <utility>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace corvane {
namespace {

constexpr int disconnectByApplication = SSH_DISCONNECT_BY_APPLICATION;
constexpr long tearDownTimeoutMilliseconds = 3000;
// More than the headers of the write requests of up to the pipeline window (libssh2 sends at most 30,000
// bytes in one) and an attribute, a flush, a close and an lstat request with the longest handle a server may
// give (256 bytes), the lstat's path aside.
constexpr std::size_t finishRequestsRoom = 16 * 1024;

// The socket events to wait for. libssh2 may report only that a send would block while the server, whose
// answers fill our receive buffer, waits for us to read before it reads again (a deep read-ahead does
// that); so a blocked send also wakes on readable data, which the library's next call takes in.
short pollEventsFor(LIBSSH2_SESSION *session)
{
    const int directions = libssh2_session_block_directions(session);
    if (directions == LIBSSH2_SESSION_BLOCK_INBOUND)
        return POLLIN;
    return POLLIN | POLLOUT;
}

// The last reference goes: tear the connection down on a thread of its own, since the holder may be the
// GUI thread, or the bridge's own queue or timer (which the tear-down stops and waits for).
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
    bridge->startKeepAlive(bridge);
    return bridge;
}

SFTPBridge::SFTPBridge(SSHConnection connection, LIBSSH2_SFTP *sftp, std::string queueLabel,
                       SFTPBridgeSettings settings)
    : settings_(settings), queue_(std::make_unique<SerialQueue>(std::move(queueLabel))), sftp_(sftp)
{
    const SSHConnection::Handles handles = connection.release();
    socket_ = handles.socket;
    session_ = handles.session;
    libssh2_session_set_blocking(session_, 0);
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(settings_.keepAliveInterval);
    libssh2_keepalive_config(session_, 0, static_cast<unsigned>(std::max<long long>(1, seconds.count())));
}

SFTPBridge::~SFTPBridge()
{
    keepAliveTimer_.reset();
    queue_.reset(); // runs what is still queued (keep-alive ticks that find the bridge gone) and stops
    tearDown(TearDown::graceful);
}

void SFTPBridge::startKeepAlive(std::weak_ptr<SFTPBridge> self)
{
    SerialQueue *queue = queue_.get(); // outlives the timer: both go in the tear-down, the timer first
    keepAliveTimer_ = std::make_unique<RepeatingTimer>(
        "app.corvane.keepalive", settings_.keepAliveInterval, [queue, self = std::move(self)] {
            queue->submit([self] {
                if (const std::shared_ptr<SFTPBridge> bridge = self.lock())
                    bridge->keepAlive();
            });
        });
}

void SFTPBridge::keepAlive()
{
    if (inFlight_ == nullptr)
        sendKeepAliveIfIdle(session_, socket_);
}

void SFTPBridge::close() noexcept
{
    try {
        perform([](SFTPBridge &bridge) { bridge.tearDown(TearDown::graceful); });
    } catch (...) {
        // Completing another file's pending bytes failed first; the connection ends when it is let go.
        logCurrentFailure("SFTPSession", "closing the session failed");
    }
}

void SFTPBridge::run(Cancellable cancellable, const SFTPFile *writing, const std::stop_token &stop,
                     const std::function<void()> &body)
{
    auto flag = std::make_shared<CancelFlag>();
    std::stop_callback raiseOnStop(stop, [&flag] { flag->raise(); });
    queue_->submit([&] { operate(cancellable, writing, flag, body); }).get();
}

void SFTPBridge::operate(Cancellable cancellable, const SFTPFile *writing, std::shared_ptr<CancelFlag> flag,
                         const std::function<void()> &body)
{
    if (cancellable == Cancellable::yes)
        cancel_ = std::move(flag);
    bool cancelled = false;
    auto finish = [&] {
        const bool stalled = std::exchange(stalled_, false);
        const bool writeLost = std::exchange(writeLost_, false);
        if (stalled || writeLost || (cancellable == Cancellable::yes && cancelled))
            tearDown(TearDown::abrupt);
        cancel_.reset();
    };
    try {
        settleInFlight(writing);
        body();
    } catch (const TransferError &error) {
        cancelled = error.category() == TransferErrorCategory::cancelled;
        finish();
        throw;
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

void SFTPBridge::requireOpen() const
{
    if (sftp_ == nullptr)
        throw connectionClosedError();
}

void SFTPBridge::waitForEvents(short events)
{
    if (session_ == nullptr || socket_ < 0) {
        stalled_ = true;
        throw connectionStalledError();
    }
    switch (waitForSocketEvents(socket_, events, settings_.stallLimit, cancel_.get())) {
    case SocketWaitResult::ready:
        return;
    case SocketWaitResult::cancelled:
        throw TransferError::cancelled();
    case SocketWaitResult::gaveUp:
        stalled_ = true;
        throw connectionStalledError();
    }
}

void SFTPBridge::waitForSocket()
{
    waitForEvents(session_ == nullptr ? POLLIN | POLLOUT : pollEventsFor(session_));
}

void SFTPBridge::drain(SFTPFile &file, std::size_t limit)
{
    using Clock = std::chrono::steady_clock;
    std::optional<Clock::time_point> firstZero;
    while (file.unacknowledged.size() > limit) {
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
                stalled_ = true;
                throw connectionStalledError();
            }
            waitForEvents(POLLIN);
        }
    }
    if (file.unacknowledged.empty()) {
        if (inFlight_.get() == &file)
            inFlight_.reset();
    } else if (inFlight_.get() != &file) {
        inFlight_ = openFiles_.at(&file);
    }
}

void SFTPBridge::loseWrittenBytes(SFTPFile &file)
{
    TransferError error = sftpError(sftp_, session_, "write", "");
    file.unacknowledged.clear();
    file.failure = error;
    writeLost_ = true;
    if (inFlight_.get() == &file)
        inFlight_.reset();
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
        return libssh2_sftp_stat_ex(sftp_, path.data(), static_cast<unsigned int>(path.size()),
                                    LIBSSH2_SFTP_LSTAT, &found);
    };
    TogetherRequest setting{ending.attributesToSet.has_value(), set};
    TogetherRequest flushing{true, flush};
    TogetherRequest closing{true, close};
    TogetherRequest looking{ending.pathToLook.has_value(), look};
    const std::size_t pending = file.unacknowledged.size();
    // Room for the bytes, the requests' headers, the others and the longest path: no request waits for the
    // window.
    if (windowHolds(pending + finishRequestsRoom + path.size())) {
        if (pending > 0) {
            const auto bytes = file.unacknowledged.view();
            const ssize_t answer = sendOnly([&] {
                return libssh2_sftp_write(handle, reinterpret_cast<const char *>(bytes.data()), bytes.size());
            });
            if (answer < 0 && answer != LIBSSH2_ERROR_EAGAIN)
                loseWrittenBytes(file);
            if (answer > 0)
                file.unacknowledged.consume(static_cast<std::size_t>(answer));
        }
        sendTogether({&setting, &flushing, &closing, &looking});
    }
    drain(file, 0);
    if (setting.wanted)
        ending.attributesSet = answerOf(setting) == 0;
    std::optional<TransferError> failure;
    if (answerOf(flushing) != 0 && currentSftpStatus(sftp_, session_) != LIBSSH2_FX_OP_UNSUPPORTED)
        failure = sftpError(sftp_, session_, "flush", name);
    const std::shared_ptr<SFTPFile> keep = forget(file);
    if (answerOf(closing) != 0 && !failure)
        failure = sftpError(sftp_, session_, "close", name);
    if (looking.wanted && answerOf(looking) == 0)
        ending.found = found;
    if (failure)
        throw *failure;
}

void SFTPBridge::settleInFlight(const SFTPFile *except)
{
    if (inFlight_ == nullptr || inFlight_.get() == except)
        return;
    const std::shared_ptr<SFTPFile> file = std::exchange(inFlight_, nullptr);
    if (!file->closed && !file->unacknowledged.empty() && sftp_ != nullptr)
        drain(*file, 0);
}

std::shared_ptr<SFTPFile> SFTPBridge::registerFile(LIBSSH2_SFTP_HANDLE *handle)
{
    auto file = std::make_shared<SFTPFile>(handle);
    openFiles_.emplace(file.get(), file);
    return file;
}

std::shared_ptr<SFTPFile> SFTPBridge::forget(SFTPFile &file)
{
    file.closed = true;
    file.unacknowledged.clear();
    if (inFlight_.get() == &file)
        inFlight_.reset();
    std::shared_ptr<SFTPFile> registration = openFiles_.at(&file);
    openFiles_.erase(&file);
    return registration;
}

int SFTPBridge::closeFile(SFTPFile &file)
{
    if (file.closed)
        return 0;
    const std::shared_ptr<SFTPFile> keep = forget(file);
    if (sftp_ == nullptr)
        return 0;
    try {
        return retrying([&] { return libssh2_sftp_close_handle(keep->pointer); });
    } catch (const TransferError &) {
        return -1;
    }
}

int SFTPBridge::closeFileAndLook(SFTPFile &file, const std::string &path,
                                 std::optional<LIBSSH2_SFTP_ATTRIBUTES> &found)
{
    if (file.closed || sftp_ == nullptr)
        return closeFile(file);
    const std::shared_ptr<SFTPFile> keep = forget(file);
    LIBSSH2_SFTP_ATTRIBUTES attributes{};
    TogetherRequest closing{true, [&] { return libssh2_sftp_close_handle(keep->pointer); }};
    TogetherRequest looking{true, [&] {
                                return libssh2_sftp_stat_ex(sftp_, path.data(),
                                                            static_cast<unsigned int>(path.size()),
                                                            LIBSSH2_SFTP_LSTAT, &attributes);
                            }};
    try {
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
    return libssh2_channel_window_write(libssh2_sftp_get_channel(sftp_)) >= bytes;
}

void SFTPBridge::sendTogether(std::initializer_list<TogetherRequest *> requests)
{
    for (TogetherRequest *request : requests)
        if (request->wanted)
            if (const int answer = sendOnly(request->call); answer != LIBSSH2_ERROR_EAGAIN)
                request->answer = answer;
}

int SFTPBridge::answerOf(TogetherRequest &request)
{
    return request.answer ? *request.answer : retrying(request.call);
}

void SFTPBridge::tearDown(TearDown kind) noexcept
{
    ended_ = true;
    keepAliveTimer_.reset();
    if (session_ != nullptr) {
        libssh2_session_set_blocking(session_, 1);
        libssh2_session_set_timeout(session_, tearDownTimeoutMilliseconds);
        if (kind == TearDown::abrupt && socket_ >= 0 && sftp_ != nullptr) {
            if (LIBSSH2_CHANNEL *channel = libssh2_sftp_get_channel(sftp_)) {
                ::shutdown(socket_, SHUT_RDWR);
                char byte = 0;
                libssh2_channel_read_ex(channel, 0, &byte, 1);
            }
        }
        bool closesFailed = false;
        for (auto &[identity, file] : openFiles_) {
            if (file->closed)
                continue;
            file->closed = true;
            file->unacknowledged.clear();
            if (kind == TearDown::graceful && !closesFailed && sftp_ != nullptr)
                closesFailed = libssh2_sftp_close_handle(file->pointer) != 0;
        }
        openFiles_.clear();
        inFlight_.reset();
        if (sftp_ != nullptr) {
            if (kind == TearDown::graceful && !closesFailed)
                libssh2_sftp_shutdown(sftp_);
            sftp_ = nullptr;
        }
        if (kind == TearDown::graceful)
            libssh2_session_disconnect_ex(session_, disconnectByApplication, "closing", "");
        libssh2_session_free(session_);
        session_ = nullptr;
    }
    if (socket_ >= 0) {
        ::close(socket_);
        socket_ = -1;
    }
}

} // namespace corvane
