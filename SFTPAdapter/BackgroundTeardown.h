#pragma once

#include <functional>

namespace corvane {

// Runs the tear-down of a connection on a detached thread of its own and returns at once, so that whoever
// lets go of a connection (the GUI thread, say) never waits for the network. When the process exits, it
// waits (at most 10 s) for the tear-downs still running, so that none is cut off while the libraries under
// it shut down. Without a thread to spare, `work` runs on the calling thread. Safe from any thread.
void runTeardownInBackground(std::function<void()> work) noexcept;

} // namespace corvane
