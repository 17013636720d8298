#pragma once

// A server that accepts every connection and never says a word, and counts them: a client that tries again
// shows as a second connection. It listens on 127.0.0.1 on a port the system picks; the connections it took
// stay open, unanswered, until it goes.

#include "tests/support/LoopbackSocket.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace corvane::test {

class SilentAcceptor {
public:
    SilentAcceptor() : listener_(listenOnLoopback(port_))
    {
        thread_ = std::thread([this] { serve(); });
    }

    ~SilentAcceptor()
    {
        // Ends the accept under way.
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
        for (const int connection : connections_)
            ::close(connection);
    }

    SilentAcceptor(const SilentAcceptor &) = delete;
    SilentAcceptor &operator=(const SilentAcceptor &) = delete;

    std::uint16_t port() const { return port_; }

    // The connections taken so far.
    std::size_t accepted() const
    {
        const std::lock_guard guard(lock_);
        return connections_.size();
    }

private:
    void serve()
    {
        for (;;) {
            const int connection = ::accept(listener_, nullptr, nullptr);
            if (connection < 0)
                return;
            const std::lock_guard guard(lock_);
            connections_.push_back(connection);
        }
    }

    std::uint16_t port_ = 0; // before listener_, whose making sets it
    int listener_;
    mutable std::mutex lock_;
    std::vector<int> connections_; // under lock_
    std::thread thread_;
};

} // namespace corvane::test
