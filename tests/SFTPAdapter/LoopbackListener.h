#pragma once

// Test peers made of bare sockets on 127.0.0.1 with ports the system picks.

#include "SFTPAdapter/HostResolver.h"
#include "SFTPAdapter/UniqueSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace corvane::test {

// The IPv4 address `text` with `port`, as the resolver reports a stream address.
inline ResolvedAddress ipv4Address(const char *text, std::uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    ::inet_pton(AF_INET, text, &address.sin_addr);
    ResolvedAddress resolved;
    resolved.family = AF_INET;
    resolved.socketType = SOCK_STREAM;
    resolved.proto = IPPROTO_TCP;
    resolved.length = sizeof address;
    std::memcpy(resolved.storage.data(), &address, sizeof address);
    return resolved;
}

inline ResolvedAddress loopbackAddress(std::uint16_t port)
{
    return ipv4Address("127.0.0.1", port);
}

// A listening socket that never accepts and never speaks: connections complete in the kernel and then wait
// for a server that says nothing.
class SilentListener {
public:
    explicit SilentListener(int backlog = 16) : socket_(::socket(AF_INET, SOCK_STREAM, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (!socket_.isOpen() || ::bind(socket_.get(), reinterpret_cast<sockaddr *>(&address), length) != 0 ||
            ::listen(socket_.get(), backlog) != 0 ||
            ::getsockname(socket_.get(), reinterpret_cast<sockaddr *>(&address), &length) != 0)
            throw std::runtime_error("cannot listen on 127.0.0.1");
        port_ = ntohs(address.sin_port);
    }

    std::uint16_t port() const { return port_; }
    ResolvedAddress address() const { return loopbackAddress(port_); }

private:
    UniqueSocket socket_;
    std::uint16_t port_ = 0;
};

// A listener whose queue of pending connections is full, so that a further connect is never answered.
class UnansweringListener {
public:
    UnansweringListener() : listener_(0)
    {
        for (int index = 0; index < 4; ++index) {
            UniqueSocket filler(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0));
            const ResolvedAddress address = listener_.address();
            ::connect(filler.get(), reinterpret_cast<const sockaddr *>(address.storage.data()),
                      address.length);
            fillers_.push_back(std::move(filler));
        }
    }

    std::uint16_t port() const { return listener_.port(); }
    ResolvedAddress address() const { return listener_.address(); }

private:
    SilentListener listener_;
    std::vector<UniqueSocket> fillers_;
};

// A port on which nothing listens (it was listening a moment ago), so a connect to it is refused.
inline std::uint16_t closedPort()
{
    return SilentListener().port();
}

} // namespace corvane::test
