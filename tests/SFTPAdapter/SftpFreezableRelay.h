#pragma once

// A loopback TCP relay to a server's port for any number of connections, which can play a server in trouble.
// Frozen, it stops passing bytes either way while keeping every connection open, so a client sees a server
// that has stopped answering; it can also freeze itself in the middle of an answer, once it has passed a
// given number of the server's bytes. Stopped, it cuts every connection and refuses new ones, as a server
// that goes away does; restarted, it listens again on the same port.

#include "SFTPAdapter/UniqueSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace corvane::test {

class FreezableRelay {
public:
    // Listens on 127.0.0.1 (a port the system picks) and relays every connection to `targetPort`.
    explicit FreezableRelay(std::uint16_t targetPort) : targetPort_(targetPort)
    {
        listen(0);
        thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
    }

    std::uint16_t port() const { return port_; }

    // From now on nothing passes; bytes already on their way stay in the kernel's buffers.
    void freeze() { freezeAfter(0); }

    // Passes `serverBytes` more bytes from the servers to the clients, then freezes.
    void freezeAfter(std::size_t serverBytes)
    {
        {
            std::lock_guard lock(mutex_);
            serverBytesToPass_ = serverBytes;
            frozen_ = serverBytes == 0;
        }
        thawed_.notify_all();
    }

    bool frozen() const { return frozen_; }

    // Whether bytes wait in it, sent by either end and not passed on (a request or an answer held up).
    bool holdsBytes()
    {
        std::lock_guard lock(mutex_);
        std::vector<pollfd> ends;
        for (const Pair &pair : pairs_) {
            ends.push_back({pair.client.get(), POLLIN, 0});
            ends.push_back({pair.server.get(), POLLIN, 0});
        }
        return ::poll(ends.data(), ends.size(), 0) > 0;
    }

    // Cuts every connection and stops listening; returns once they are cut.
    void stop()
    {
        std::lock_guard lock(mutex_);
        listener_ = UniqueSocket();
        for (Pair &pair : pairs_) {
            ::shutdown(pair.client.get(), SHUT_RDWR);
            ::shutdown(pair.server.get(), SHUT_RDWR);
        }
        pairs_.clear();
        ++generation_;
    }

    // Listens again on the port it had.
    void restart()
    {
        std::lock_guard lock(mutex_);
        listen(port_);
        ++generation_;
    }

private:
    struct Pair {
        UniqueSocket client;
        UniqueSocket server;
    };

    // Called with the lock held, or before the thread starts.
    void listen(std::uint16_t port)
    {
        UniqueSocket listener(::socket(AF_INET, SOCK_STREAM, 0));
        const int yes = 1;
        ::setsockopt(listener.get(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listener.get(), reinterpret_cast<sockaddr *>(&address), length) != 0 ||
            ::listen(listener.get(), 16) != 0 ||
            ::getsockname(listener.get(), reinterpret_cast<sockaddr *>(&address), &length) != 0)
            throw std::runtime_error("the relay cannot listen on 127.0.0.1");
        port_ = ntohs(address.sin_port);
        listener_ = std::move(listener);
    }

    UniqueSocket dialTarget() const
    {
        UniqueSocket socket(::socket(AF_INET, SOCK_STREAM, 0));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(targetPort_);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(socket.get(), reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            return UniqueSocket();
        return socket;
    }

    // One poll over the listener and every connection at a time; results of a poll that a stop or restart
    // overtook are dropped, since their descriptors may be gone.
    void run(const std::stop_token &stop)
    {
        std::array<char, 65536> buffer{};
        while (!stop.stop_requested()) {
            if (frozen_) {
                // A frozen relay passes nothing until it is told to pass bytes again, or to end.
                std::unique_lock lock(mutex_);
                thawed_.wait(lock, stop, [this] { return !frozen_; });
                continue;
            }
            std::vector<pollfd> waiting;
            std::uint64_t generation = 0;
            {
                std::lock_guard lock(mutex_);
                generation = generation_;
                waiting.push_back({listener_.isOpen() ? listener_.get() : -1, POLLIN, 0});
                for (const Pair &pair : pairs_) {
                    waiting.push_back({pair.client.get(), POLLIN, 0});
                    waiting.push_back({pair.server.get(), POLLIN, 0});
                }
            }
            if (::poll(waiting.data(), waiting.size(), 50) <= 0)
                continue;
            std::lock_guard lock(mutex_);
            if (generation != generation_ || frozen_)
                continue;
            std::vector<std::size_t> closed;
            for (std::size_t index = 0; index < pairs_.size() && !frozen_; ++index) {
                for (int end = 0; end < 2 && !frozen_; ++end) {
                    const pollfd &ready = waiting[1 + 2 * index + static_cast<std::size_t>(end)];
                    if ((ready.revents & (POLLIN | POLLHUP | POLLERR)) == 0)
                        continue;
                    Pair &pair = pairs_[index];
                    const bool fromServer = end == 1;
                    const int from = fromServer ? pair.server.get() : pair.client.get();
                    const int to = fromServer ? pair.client.get() : pair.server.get();
                    const std::size_t most =
                        fromServer ? std::min(buffer.size(), serverBytesToPass_) : buffer.size();
                    const ssize_t count = ::recv(from, buffer.data(), most, 0);
                    if (count <= 0 ||
                        ::send(to, buffer.data(), static_cast<std::size_t>(count), MSG_NOSIGNAL) != count) {
                        closed.push_back(index);
                        break;
                    }
                    if (fromServer && serverBytesToPass_ != unlimited) {
                        serverBytesToPass_ -= static_cast<std::size_t>(count);
                        frozen_ = serverBytesToPass_ == 0;
                    }
                }
            }
            for (auto index = closed.rbegin(); index != closed.rend(); ++index)
                pairs_.erase(pairs_.begin() + static_cast<std::ptrdiff_t>(*index));
            if (waiting[0].revents & POLLIN) {
                UniqueSocket client(::accept(listener_.get(), nullptr, nullptr));
                UniqueSocket server = dialTarget();
                if (client.isOpen() && server.isOpen())
                    pairs_.push_back({std::move(client), std::move(server)});
            }
        }
    }

    static constexpr std::size_t unlimited = std::numeric_limits<std::size_t>::max();

    const std::uint16_t targetPort_;
    std::uint16_t port_ = 0;
    // Set with the lock held; once it is set, nothing more is passed.
    std::atomic<bool> frozen_{false};
    std::mutex mutex_;
    std::condition_variable_any thawed_;
    std::size_t serverBytesToPass_ = unlimited;
    UniqueSocket listener_;
    std::vector<Pair> pairs_;
    std::uint64_t generation_ = 0;
    std::jthread thread_;
};

} // namespace corvane::test
