/*
 * Carries a connection to a target through a jump host by joining an SSH channel to one end of a
 * local socket pair. open() sets everything up in blocking mode, starts a thread on Bridge::pump
 * and only then gives up its own hold on the handles. The pump alternates between the two
 * directions, each with its own buffer of bytes taken from one side but not yet accepted by the
 * other, and sleeps in waitForWork when neither moves.
 */
#include "SFTPAdapter/SSHForward.h"

#include "SFTPAdapter/BackgroundTeardown.h"
#include "SFTPAdapter/DetachedThread.h"
#include "SFTPAdapter/PendingBytes.h"
#include "SFTPAdapter/SSHChannels.h"
#include "SFTPAdapter/SSHErrors.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <memory>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace corvane::SSHForward {
namespace {

constexpr int localBufferBytes = 524'288;
constexpr std::size_t scratchBytes = 32'768;
// Bounds a quiet wait, so the pump gets back to its lease.exiting() check about every 100 ms even
// when neither socket stirs.
constexpr int idlePollMilliseconds = 100;

void setIntOption(int descriptor, int level, int option, int value)
{
    ::setsockopt(descriptor, level, option, &value, sizeof value); // a failure leaves the default
}

bool isTransient(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

} // namespace

UniqueSocket open(SSHConnection jump, const std::string &host, std::int64_t port)
{
    LIBSSH2_SESSION *session = jump.session();
    LIBSSH2_CHANNEL *channel =
        libssh2_channel_direct_tcpip_ex(session, host.c_str(), static_cast<int>(port), "127.0.0.1", 0);
    if (channel == nullptr)
        throw sessionError(session, "open a connection to " + host + ":" + std::to_string(port) +
                                        " through the jump host (does it allow TCP forwarding?)");
    setIntOption(jump.socket(), IPPROTO_TCP, TCP_NODELAY, 1); // not TCP when this hop runs over a tunnel

    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        // The channel has no owning object and is freed by hand on this path; the session and its
        // socket are closed by `jump` as the exception leaves.
        libssh2_channel_free(channel);
        throw TransferError(TransferErrorCategory::localFilesystem, std::nullopt,
                            "could not create a local connection for the tunnel");
    }
    UniqueSocket bridgeEnd(pair[0]);
    UniqueSocket callerEnd(pair[1]);
    // Linux has no per-socket "no SIGPIPE" option: the pump writes with MSG_NOSIGNAL, and libssh2 sends on
    // the caller's end with it too.
    for (const int end : pair) {
        setIntOption(end, SOL_SOCKET, SO_SNDBUF, localBufferBytes);
        setIntOption(end, SOL_SOCKET, SO_RCVBUF, localBufferBytes);
    }

    // Bridge holds plain handles and has no destructor that closes them, so until the thread runs
    // they still belong to `jump` and bridgeEnd, and a failed start closes them there.
    auto bridge = std::make_shared<Bridge>(session, jump.socket(), channel, bridgeEnd.get());
    try {
        auto lease =
            std::make_shared<ConnectionThreadLease>(); // held until the pump has ended the connection
        startDetachedThread("app.corvane.tunnel." + host, 0, [bridge, lease] { bridge->pump(*lease); });
    } catch (const std::system_error &) {
        libssh2_channel_free(channel);
        throw TransferError(TransferErrorCategory::localFilesystem, std::nullopt,
                            "could not create a local connection for the tunnel");
    }
    // Released only once the thread has started: the pump closes these handles itself, and keeping
    // them here would close them a second time.
    jump.release();
    bridgeEnd.release();
    return callerEnd;
}

Bridge::Turn Bridge::turnTowardLocal(std::span<std::uint8_t> scratch)
{
    bool moved = false;
    // The limit is tested before the read, so the buffer can pass it by one scratch load: at
    // 262,143 bytes a full read of 32,768 still goes in, making 294,911. Reading then pauses until
    // the local end has taken enough.
    if (channelReadable()) {
        const auto read =
            libssh2_channel_read_ex(channel_, 0, reinterpret_cast<char *>(scratch.data()), scratch.size());
        if (read > 0) {
            towardLocal_.append(scratch.first(static_cast<std::size_t>(read)));
            moved = true;
        } else if (read != LIBSSH2_ERROR_EAGAIN) {
            remoteEnded_ = true;
        }
        if (libssh2_channel_eof(channel_) == 1)
            remoteEnded_ = true;
    }
    if (!towardLocal_.empty()) {
        const auto pending = towardLocal_.view();
        const auto written = ::send(local_, pending.data(), pending.size(), MSG_NOSIGNAL);
        if (written > 0) {
            towardLocal_.consume(static_cast<std::size_t>(written));
            moved = true;
        } else if (written < 0 && !isTransient(errno)) {
            // With MSG_NOSIGNAL, a caller that has closed its end shows up here as an error such
            // as EPIPE and ends the tunnel.
            return Turn::broken;
        }
    }
    return moved ? Turn::moved : Turn::idle;
}

Bridge::Turn Bridge::turnTowardRemote(std::span<std::uint8_t> scratch)
{
    bool moved = false;
    // Reads only when the last load has been written in full. This caps the buffer at one scratch
    // load, pushes back on a fast caller, and lets a write that got EAGAIN be repeated with the
    // same bytes.
    if (towardRemote_.empty() && !localEnded_) {
        const auto read = ::read(local_, scratch.data(), scratch.size());
        if (read > 0) {
            towardRemote_.append(scratch.first(static_cast<std::size_t>(read)));
            moved = true;
        } else if (read == 0 || !isTransient(errno)) {
            localEnded_ = true;
        }
    }
    if (!towardRemote_.empty()) {
        const auto pending = towardRemote_.view();
        const auto written = libssh2_channel_write_ex(
            channel_, 0, reinterpret_cast<const char *>(pending.data()), pending.size());
        if (written > 0) {
            towardRemote_.consume(static_cast<std::size_t>(written));
            moved = true;
        } else if (written != LIBSSH2_ERROR_EAGAIN) {
            return Turn::broken;
        }
    }
    return moved ? Turn::moved : Turn::idle;
}

void Bridge::waitForWork() const
{
    std::array<pollfd, 2> slots{};
    // When nothing waits to be written and the channel may not be read, the jump socket is left
    // out: incoming data nobody takes would make poll return at once, over and over.
    if (!towardRemote_.empty() || channelReadable()) {
        const int directions = libssh2_session_block_directions(session_);
        short events = POLLIN;
        if ((directions & LIBSSH2_SESSION_BLOCK_OUTBOUND) != 0)
            events = static_cast<short>(POLLOUT |
                                        ((directions & LIBSSH2_SESSION_BLOCK_INBOUND) != 0 ? POLLIN : 0));
        slots[0] = {jumpSocket_, events, 0};
    } else {
        slots[0] = {-1, 0, 0};
    }
    short localEvents = 0;
    if (towardRemote_.empty() && !localEnded_)
        localEvents |= POLLIN;
    if (!towardLocal_.empty())
        localEvents |= POLLOUT;
    // poll skips a negative descriptor. Passing local_ with no events would not do, since a
    // hang-up is reported regardless and would wake the loop without end.
    slots[1] = {localEvents != 0 ? local_ : -1, localEvents, 0};
    ::poll(slots.data(), slots.size(), idlePollMilliseconds);
}

void Bridge::pump(const ConnectionThreadLease &lease)
{
    // One thread serves both directions from here, so a call that waited on one side would stall
    // the other.
    libssh2_session_set_blocking(session_, 0);
    setNonBlocking(jumpSocket_);
    setNonBlocking(local_);

    std::array<std::uint8_t, scratchBytes> scratch{};
    while (!lease.exiting()) {
        const Turn toLocal = turnTowardLocal(scratch);
        // An ended side stops the loop only when its buffer is empty, so its last bytes are still
        // delivered.
        if (toLocal == Turn::broken || (remoteEnded_ && towardLocal_.empty()))
            break;
        const Turn toRemote = turnTowardRemote(scratch);
        if (toRemote == Turn::broken || (localEnded_ && towardRemote_.empty()))
            break;
        // libssh2 may already hold decoded channel data that poll cannot see on the socket, so the
        // pump sleeps only after a round that moved nothing.
        if (toLocal == Turn::moved || toRemote == Turn::moved)
            continue;
        waitForWork();
    }

    // The local end is closed last, so the caller sees the tunnel end only after this call has
    // returned.
    endChannelAndConnection(session_, channel_, jumpSocket_);
    ::close(local_);
}

} // namespace corvane::SSHForward
