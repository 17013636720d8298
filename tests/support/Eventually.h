#pragma once

// Waiting, off any event loop, for a condition that nothing announces: a file another process writes, a
// count another thread keeps, a server's log. The condition is looked at again every few milliseconds until
// it holds or the patience runs out (a guard against a hang, not a speed target).

#include <chrono>
#include <thread>

namespace corvane::test {

// Whether `done` came to hold within `patience`, looked at every `step` (longer for a costly look).
template <typename Condition>
bool eventually(Condition &&done, std::chrono::milliseconds patience = std::chrono::seconds(60),
                std::chrono::milliseconds step = std::chrono::milliseconds(2))
{
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(step); // the polling step itself
    }
    return true;
}

} // namespace corvane::test
