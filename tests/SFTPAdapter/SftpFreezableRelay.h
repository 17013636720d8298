#pragma once

// A loopback TCP relay between one client and a server that can freeze: once frozen it stops passing bytes
// either way while keeping both connections open, so the client sees a server that has stopped answering.
// It can also cut both connections, as a server that goes away does.

#include "SFTPAdapter/UniqueSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>

namespace corvane::test {

class FreezableRelay {
public:
    // Listens on 127.0.0.1 (a port the system picks) and relays the first connection to `targetPort`.
    explicit FreezableRelay(std::uint16_t targetPort) : listener_(::socket(AF_INET, SOCK_STREAM, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (!listener_.isOpen() ||
            ::bind(listener_.get(), reinterpret_cast<sockaddr *>(&address), length) != 0 ||
            ::listen(listener_.get(), 1) != 0 ||
            ::getsockname(listener_.get(), reinterpret_cast<sockaddr *>(&address), &length) != 0)
            throw std::runtime_error("cannot listen on 127.0.0.1");
        port_ = ntohs(address.sin_port);
        thread_ = std::jthread([this, targetPort](std::stop_token stop) { relay(stop, targetPort); });
    }

    std::uint16_t port() const { return port_; }

    // From now on nothing passes; bytes already on their way stay in the kernel's buffers.
    void freeze() { frozen_ = true; }

    // Closes both connections; returns once they are closed.
    void cut()
    {
        thread_.request_stop();
        thread_.join();
    }

private:
    static UniqueSocket connectTo(std::uint16_t port)
    {
        UniqueSocket socket(::socket(AF_INET, SOCK_STREAM, 0));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(socket.get(), reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            throw std::runtime_error("relay cannot reach port " + std::to_string(port));
        return socket;
    }

    void relay(std::stop_token stop, std::uint16_t targetPort)
    {
        pollfd waiting{listener_.get(), POLLIN, 0};
        while (!stop.stop_requested() && ::poll(&waiting, 1, 100) <= 0) {
        }
        if (stop.stop_requested())
            return;
        UniqueSocket client(::accept(listener_.get(), nullptr, nullptr));
        UniqueSocket server = connectTo(targetPort);
        std::array<char, 65536> buffer{};
        while (!stop.stop_requested()) {
            if (frozen_) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                continue;
            }
            pollfd ends[2] = {{client.get(), POLLIN, 0}, {server.get(), POLLIN, 0}};
            if (::poll(ends, 2, 50) <= 0)
                continue;
            for (int index = 0; index < 2; ++index) {
                if ((ends[index].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
                    continue;
                const ssize_t count = ::recv(ends[index].fd, buffer.data(), buffer.size(), 0);
                if (count <= 0)
                    return;
                const int to = ends[1 - index].fd;
                for (ssize_t sent = 0; sent < count;) {
                    const ssize_t part = ::send(to, buffer.data() + sent, count - sent, MSG_NOSIGNAL);
                    if (part <= 0)
                        return;
                    sent += part;
                }
            }
        }
    }

    UniqueSocket listener_;
    std::uint16_t port_ = 0;
    std::atomic<bool> frozen_{false};
    std::jthread thread_;
};

} // namespace corvane::test
