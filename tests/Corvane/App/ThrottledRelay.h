#pragma once

// A loopback TCP relay to a server's port that passes at most a set number of bytes a second each way, as a
// slow link does, and counts the bytes it passed each way. cut() ends every connection under way, as a lost
// link does; connections made afterwards are relayed as before.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace corvane::test {

class ThrottledRelay {
public:
    // Listens on 127.0.0.1 (a port the system picks) and relays every connection to `targetPort` there.
    ThrottledRelay(std::uint16_t targetPort, std::int64_t bytesPerSecond)
        : targetPort_(targetPort), bytesPerSecond_(bytesPerSecond)
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = loopback(0);
        socklen_t length = sizeof address;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
            ::listen(listener_, 16) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            throw std::runtime_error("the relay cannot listen");
        port_ = ntohs(address.sin_port);
        acceptor_ = std::jthread([this](std::stop_token stop) { acceptUntil(stop); });
    }

    ~ThrottledRelay()
    {
        acceptor_.request_stop();
        acceptor_.join();
        cut();
        std::lock_guard lock(mutex_);
        pumps_.clear(); // joins them: every socket is shut down
        for (const int socket : sockets_)
            ::close(socket);
        ::close(listener_);
    }

    ThrottledRelay(const ThrottledRelay &) = delete;
    ThrottledRelay &operator=(const ThrottledRelay &) = delete;

    std::uint16_t port() const { return port_; }
    // Bytes passed from the clients to the server, and back, so far.
    std::int64_t towardServer() const { return towardServer_.count; }
    std::int64_t towardClients() const { return towardClients_.count; }

    // Shuts every connection under way down both ways.
    void cut()
    {
        std::lock_guard lock(mutex_);
        for (const int socket : sockets_)
            ::shutdown(socket, SHUT_RDWR);
    }

private:
    // One direction of the link: its byte count and the time its next byte may leave.
    struct Lane {
        std::atomic<std::int64_t> count = 0;
        std::mutex mutex;
        std::chrono::steady_clock::time_point free = std::chrono::steady_clock::now();
    };

    static sockaddr_in loopback(std::uint16_t port)
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return address;
    }

    void acceptUntil(std::stop_token stop)
    {
        while (!stop.stop_requested()) {
            pollfd waiting{listener_, POLLIN, 0};
            if (::poll(&waiting, 1, 50) != 1)
                continue;
            const int client = ::accept(listener_, nullptr, nullptr);
            if (client < 0)
                continue;
            const int server = ::socket(AF_INET, SOCK_STREAM, 0);
            const sockaddr_in target = loopback(targetPort_);
            if (server < 0 ||
                ::connect(server, reinterpret_cast<const sockaddr *>(&target), sizeof target) != 0) {
                ::close(client);
                if (server >= 0)
                    ::close(server);
                continue;
            }
            std::lock_guard lock(mutex_);
            sockets_.insert(sockets_.end(), {client, server});
            pumps_.emplace_back([this, client, server] { pass(client, server, towardServer_); });
            pumps_.emplace_back([this, client, server] { pass(server, client, towardClients_); });
        }
    }

    // Passes what `from` sends on to `to` at the lane's pace until either end closes.
    void pass(int from, int to, Lane &lane)
    {
        std::array<char, 16'384> buffer{};
        for (;;) {
            const ssize_t got = ::recv(from, buffer.data(), buffer.size(), 0);
            if (got <= 0)
                break;
            waitForTheLane(lane, got);
            ssize_t sent = 0;
            while (sent < got) {
                const ssize_t now =
                    ::send(to, buffer.data() + sent, static_cast<std::size_t>(got - sent), MSG_NOSIGNAL);
                if (now <= 0)
                    break;
                sent += now;
            }
            lane.count += sent;
            if (sent < got)
                break;
        }
        ::shutdown(to, SHUT_WR);
    }

    // Takes the lane's next slot for `bytes` and waits until it ends.
    void waitForTheLane(Lane &lane, std::int64_t bytes)
    {
        const auto duration = std::chrono::nanoseconds(bytes * 1'000'000'000 / bytesPerSecond_);
        std::chrono::steady_clock::time_point until;
        {
            std::lock_guard lock(lane.mutex);
            lane.free = std::max(lane.free, std::chrono::steady_clock::now()) + duration;
            until = lane.free;
        }
        std::this_thread::sleep_until(until);
    }

    const std::uint16_t targetPort_;
    const std::int64_t bytesPerSecond_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    Lane towardServer_;
    Lane towardClients_;
    std::mutex mutex_;
    std::vector<int> sockets_;
    std::vector<std::jthread> pumps_;
    // Last: it stops before the fields it uses go.
    std::jthread acceptor_;
};

} // namespace corvane::test
