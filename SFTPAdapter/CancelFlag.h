#pragma once

#include <atomic>

namespace corvane {

// The one piece of a running operation that another thread may touch: the caller's stop fires it, the
// connection's queue looks at it between poll slices. Safe from any thread.
class CancelFlag {
public:
    void fire() noexcept { fired_.store(true, std::memory_order_release); }
    bool isFired() const noexcept { return fired_.load(std::memory_order_acquire); }

private:
    std::atomic<bool> fired_{false};
};

} // namespace corvane
