#include "SFTPAdapter/SSHDial.h"

#include "SFTPAdapter/SSHConnectStep.h"
#include "TransferCore/TransferError.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

namespace corvane {
namespace {

using Clock = std::chrono::steady_clock;

// Waits until the non-blocking connect on `socket` completes or `deadline` passes: 0 when connected, else
// the connect's error (ETIMEDOUT at the deadline).
int awaitConnect(int socket, Clock::time_point deadline)
{
    for (;;) {
        const auto now = Clock::now();
        if (now >= deadline)
            return ETIMEDOUT;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
        pollfd entry{socket, POLLOUT, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(std::min<long long>(left, 2147483646)) + 1);
        if (ready > 0) {
            int pending = 0;
            socklen_t length = sizeof pending;
            if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &pending, &length) != 0)
                return errno;
            return pending;
        }
        if (ready < 0 && errno != EINTR)
            return errno;
    }
}

// One address: a connected socket still in non-blocking mode together with its original status flags, or
// the error its connect ended with. A stop shuts the connecting socket down, which ends its wait at once.
struct Dialled {
    UniqueSocket socket;
    int flags = 0;
    int error = 0;
};

Dialled connectOne(const ResolvedAddress &address, Clock::time_point deadline, const std::stop_token &stop)
{
    UniqueSocket socket(::socket(address.family, address.socketType, address.proto));
    if (!socket.isOpen())
        return {{}, 0, errno};
    const int flags = ::fcntl(socket.get(), F_GETFL);
    if (flags < 0 || ::fcntl(socket.get(), F_SETFL, flags | O_NONBLOCK) < 0)
        return {{}, 0, errno};
    if (::connect(socket.get(), reinterpret_cast<const sockaddr *>(address.storage.data()), address.length) !=
        0) {
        if (errno != EINPROGRESS)
            return {{}, 0, errno};
        const ShutdownOnStop shutdown(stop, socket.get());
        if (const int error = awaitConnect(socket.get(), deadline); error != 0)
            return {{}, 0, error};
    }
    return {std::move(socket), flags, 0};
}

// Why no address could be connected, in the words of the cause when there is one: every address refused
// the connection (nothing listens on the port), or the deadline passed with no answer.
TransferError dialError(const std::string &host, std::int64_t port, std::chrono::milliseconds deadline,
                        bool allRefused, bool timedOut)
{
    TransferError error(TransferErrorCategory::network, std::nullopt,
                        "could not connect to " + host + ":" + std::to_string(port));
    if (allRefused)
        return error.withCause(FailureCause::refused(host, port));
    if (timedOut)
        return error.withCause(
            FailureCause::timedOutAfter(std::chrono::ceil<std::chrono::seconds>(deadline).count()));
    return error;
}

timeval asTimeval(std::chrono::milliseconds duration)
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(duration);
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(duration - seconds);
    return timeval{static_cast<time_t>(seconds.count()), static_cast<suseconds_t>(micros.count())};
}

} // namespace

UniqueSocket dial(const std::vector<ResolvedAddress> &addresses, const std::string &host, std::int64_t port,
                  std::chrono::milliseconds deadline, std::chrono::milliseconds ioTimeout,
                  const std::stop_token &stop)
{
    const auto until = Clock::now() + deadline;
    bool allRefused = !addresses.empty();
    bool timedOut = false;
    for (const ResolvedAddress &address : addresses) {
        throwIfStopRequested(stop);
        Dialled connected = connectOne(address, until, stop);
        throwIfStopRequested(stop);
        if (connected.error != 0) {
            allRefused = allRefused && connected.error == ECONNREFUSED;
            timedOut = timedOut || connected.error == ETIMEDOUT;
            continue;
        }
        ::fcntl(connected.socket.get(), F_SETFL, connected.flags);
        const timeval timeout = asTimeval(ioTimeout);
        ::setsockopt(connected.socket.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        ::setsockopt(connected.socket.get(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        const int noDelay = 1;
        ::setsockopt(connected.socket.get(), IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
        return std::move(connected.socket);
    }
    throw dialError(host, port, deadline, allRefused, timedOut);
}

} // namespace corvane
