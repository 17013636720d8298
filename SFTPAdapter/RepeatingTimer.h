#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

namespace corvane {

// A timer on a thread of its own: calls `tick` first `interval` after it is made and then every `interval`
// (at fixed times from its start, without drift), until it is destroyed. A tick should only hand work to
// another thread, such as a connection's serial queue; it must not block.
class RepeatingTimer {
public:
    // Starts the thread, named after `label` (its first 15 bytes).
    RepeatingTimer(std::string label, std::chrono::milliseconds interval, std::function<void()> tick);

    // Stops the timer: no tick starts afterwards. Waits for a tick that is running, except when called from
    // that tick itself.
    ~RepeatingTimer();

    RepeatingTimer(const RepeatingTimer &) = delete;
    RepeatingTimer &operator=(const RepeatingTimer &) = delete;

private:
    // What the thread uses, shared with it, so that a timer dropped from its own tick leaves the tick and the
    // loop intact until they end.
    struct State {
        std::string label;
        std::chrono::milliseconds interval;
        std::function<void()> tick;
        std::mutex mutex;
        std::condition_variable_any wake;
    };

    static void run(const std::shared_ptr<State> &state, std::stop_token stop);

    std::shared_ptr<State> state_;
    std::jthread thread_;
};

} // namespace corvane
