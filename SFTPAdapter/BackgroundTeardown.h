#pragma once

#include <functional>

namespace corvane {

// Runs the tear-down of a connection on a detached thread of its own and returns at once, so that whoever
// lets go of a connection (the GUI thread, say) never waits for the network. When the process exits, it
// waits (at most 10 s) for the tear-downs still running, so that none is cut off while the libraries under
// it shut down. Without a thread to spare, or once that wait is over, `work` runs on the calling thread.
// Safe from any thread.
void runTeardownInBackground(std::function<void()> work) noexcept;

// Held by a thread that owns a connection for as long as it runs (a jump-host tunnel's pump, a terminal's
// loop): process exit waits for it (at most the same 10 s) as for the tear-downs above, and tells it to end
// its connection through exiting(). Make it before the thread starts.
struct RunningTeardowns;

class ConnectionThreadLease {
public:
    ConnectionThreadLease() noexcept;
    ~ConnectionThreadLease();
    ConnectionThreadLease(const ConnectionThreadLease &) = delete;
    ConnectionThreadLease &operator=(const ConnectionThreadLease &) = delete;

    // Whether the process is exiting: the thread should end its connection and return.
    bool exiting() const noexcept;

private:
    RunningTeardowns *running_; // never destroyed, so that a lease outlasting the exit wait still finds it
};

} // namespace corvane
