#include "SFTPAdapter/SSHDial.h"

#include "SFTPAdapter/SSHConnectStep.h"
#include "TransferCore/TransferError.h"

#include <algorithm>
#include <cerrno>
#include <optional>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

namespace corvane {
namespace {

using Clock = std::chrono::steady_clock;

// Waits until the non-blocking connect on `socket` completes or `deadline` passes; true when connected.
bool awaitConnect(int socket, Clock::time_point deadline)
{
    for (;;) {
        const auto now = Clock::now();
        if (now >= deadline)
            return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
        pollfd entry{socket, POLLOUT, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(std::min<long long>(left, 2147483646)) + 1);
        if (ready > 0) {
            int pending = 0;
            socklen_t length = sizeof pending;
            return ::getsockopt(socket, SOL_SOCKET, SO_ERROR, &pending, &length) == 0 && pending == 0;
        }
        if (ready < 0 && errno != EINTR)
            return false;
    }
}

// One address: a connected socket still in non-blocking mode together with its original status flags.
// A stop shuts the connecting socket down, which ends its wait at once.
std::optional<std::pair<UniqueSocket, int>>
connectOne(const ResolvedAddress &address, Clock::time_point deadline, const std::stop_token &stop)
{
    UniqueSocket socket(::socket(address.family, address.socketType, address.proto));
    if (!socket.isOpen())
        return std::nullopt;
    const int flags = ::fcntl(socket.get(), F_GETFL);
    if (flags < 0 || ::fcntl(socket.get(), F_SETFL, flags | O_NONBLOCK) < 0)
        return std::nullopt;
    if (::connect(socket.get(), reinterpret_cast<const sockaddr *>(address.storage.data()), address.length) !=
        0) {
        if (errno != EINPROGRESS)
            return std::nullopt;
        const ShutdownOnStop shutdown(stop, socket.get());
        if (!awaitConnect(socket.get(), deadline))
            return std::nullopt;
    }
    return std::pair{std::move(socket), flags};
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
    for (const ResolvedAddress &address : addresses) {
        throwIfStopRequested(stop);
        auto connected = connectOne(address, until, stop);
        throwIfStopRequested(stop);
        if (!connected)
            continue;
        auto &[socket, flags] = *connected;
        ::fcntl(socket.get(), F_SETFL, flags);
        const timeval timeout = asTimeval(ioTimeout);
        ::setsockopt(socket.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        ::setsockopt(socket.get(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        const int noDelay = 1;
        ::setsockopt(socket.get(), IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
        return std::move(socket);
    }
    throw TransferError(TransferErrorCategory::network, std::nullopt,
                        "could not connect to " + host + ":" + std::to_string(port));
}

} // namespace corvane
