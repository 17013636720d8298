#pragma once

// A server that accepts and then falls silent, as one whose service stopped while the system still takes its
// connections: it listens on 127.0.0.1 on a port the system picks, accepts one connection, sends `greeting`
// (nothing, or the start of a banner it never finishes) and then only reads until the other side goes. Its
// three events say where a client stands: the connection came, the client sent its first bytes, the client
// left (closed or shut down its socket).

#include "tests/support/LoopbackSocket.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace corvane::test {

class QuietPeer {
public:
    explicit QuietPeer(std::string greeting = {}) : listener_(listenOnLoopback(port_, 4))
    {
        thread_ = std::thread([this, greeting = std::move(greeting)] { serve(greeting); });
    }

    ~QuietPeer()
    {
        // Ends an accept or a read still waiting; the descriptors close once the thread is done with them.
        ::shutdown(listener_, SHUT_RDWR);
        {
            const std::lock_guard guard(lock_);
            if (connection_ >= 0)
                ::shutdown(connection_, SHUT_RDWR);
        }
        thread_.join();
        ::close(listener_);
    }

    QuietPeer(const QuietPeer &) = delete;
    QuietPeer &operator=(const QuietPeer &) = delete;

    std::uint16_t port() const { return port_; }

    // Each ends once its event has happened; one that can no longer happen ends too (the peer is going).
    std::shared_future<void> connected() const { return connected_; }
    std::shared_future<void> clientSpoke() const { return spoke_; }
    std::shared_future<void> clientLeft() const { return left_; }

private:
    void serve(const std::string &greeting)
    {
        const int connection = ::accept(listener_, nullptr, nullptr);
        {
            const std::lock_guard guard(lock_);
            connection_ = connection;
        }
        connectedPromise_.set_value();
        if (connection >= 0) {
            if (!greeting.empty())
                (void)::send(connection, greeting.data(), greeting.size(), MSG_NOSIGNAL);
            char buffer[512];
            bool spoke = false;
            while (::recv(connection, buffer, sizeof buffer, 0) > 0) {
                if (!std::exchange(spoke, true))
                    spokePromise_.set_value();
            }
            if (!spoke)
                spokePromise_.set_value();
        } else {
            spokePromise_.set_value();
        }
        leftPromise_.set_value();
        const std::lock_guard guard(lock_);
        connection_ = -1;
        if (connection >= 0)
            ::close(connection);
    }

    std::uint16_t port_ = 0; // before listener_, whose making sets it
    int listener_;
    std::mutex lock_;
    int connection_ = -1; // the accepted connection while it is open, under lock_
    std::promise<void> connectedPromise_, spokePromise_, leftPromise_;
    std::shared_future<void> connected_ = connectedPromise_.get_future().share();
    std::shared_future<void> spoke_ = spokePromise_.get_future().share();
    std::shared_future<void> left_ = leftPromise_.get_future().share();
    std::thread thread_;
};

} // namespace corvane::test
