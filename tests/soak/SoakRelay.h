#pragma once

// A relay on 127.0.0.1 between the queue process and one test server, for the soak's link faults: it
// forwards every connection as it is until told to cut all of them after a chosen number of further bytes,
// to stall (forward nothing for a while, connections kept), to slow down to a rate, or to be down (every
// connection cut and every new one refused, as a server restarting looks from the client).
//
// Threads: one accepts; one more per connection forwards both ways. The controls may be called from any
// thread and take effect within one poll interval.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace corvane::soak {

class SoakRelay {
public:
    // Listens on a free port of 127.0.0.1 and forwards to `targetPort` there.
    explicit SoakRelay(int targetPort);
    ~SoakRelay();
    SoakRelay(const SoakRelay &) = delete;
    SoakRelay &operator=(const SoakRelay &) = delete;

    int port() const { return port_; }

    // Every connection is cut once `bytes` more have passed, whichever way and connection they went.
    void cutAfter(std::int64_t bytes) { cutBudget_ = bytes; }
    void stall(bool stalled) { stalled_ = stalled; }
    // At most `bytesPerSecond` a connection and a way; 0: as fast as it goes.
    void slow(std::int64_t bytesPerSecond) { rate_ = bytesPerSecond; }
    // Down: every connection cut at once and every new one closed as it arrives.
    void down(bool isDown) { down_ = isDown; }
    // Back to forwarding everything as it is.
    void heal();

    // How many connections it cut.
    std::int64_t cuts() const { return cuts_; }

private:
    struct Connection {
        int client = -1;
        int server = -1;
        std::atomic<bool> closed{false};
    };
    void acceptLoop();
    void forward(std::shared_ptr<Connection> connection);
    // Whether the connection is to be cut now (and counts the bytes just passed).
    bool spend(std::int64_t bytes);

    int targetPort_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<std::int64_t> cutBudget_{-1};
    std::atomic<bool> stalled_{false};
    std::atomic<std::int64_t> rate_{0};
    std::atomic<bool> down_{false};
    std::atomic<std::int64_t> cuts_{0};
    std::atomic<std::uint64_t> cutGeneration_{0};
    std::mutex lock_;
    std::vector<std::jthread> threads_; // one a connection
    std::jthread acceptor_;
};

} // namespace corvane::soak
