#pragma once

#include <atomic>

namespace corvane {

// The one piece of a running operation that another thread may touch: the caller's stop raises it, and the
// code doing the work (a connection's queue between poll slices, libcurl's progress callback) looks at it.
// Raising is idempotent and never blocks; both members are safe from any thread. Neither copyable nor
// movable, so its address can be handed to a library as callback data for as long as it lives.
class CancelFlag {
public:
    CancelFlag() = default;
    CancelFlag(const CancelFlag &) = delete;
    CancelFlag &operator=(const CancelFlag &) = delete;

    void raise() noexcept { raised_.store(true, std::memory_order_release); }
    bool isRaised() const noexcept { return raised_.load(std::memory_order_acquire); }

private:
    std::atomic<bool> raised_{false};
};

} // namespace corvane
