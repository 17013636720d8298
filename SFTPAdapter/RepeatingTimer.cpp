/*
 * Calls a function at fixed times from a thread of its own. The thread's lambda holds its own
 * shared_ptr to State and run is static, so the loop does not touch the RepeatingTimer object,
 * which may be gone while a tick still runs. The mutex is released during a tick.
 */
#include "SFTPAdapter/RepeatingTimer.h"

#include "TransferCore/ThreadName.h"

#include <utility>

namespace corvane {

namespace {

// A template because State is a private type that a free function cannot name.
template <typename State>
std::shared_ptr<State> makeState(std::string label, std::chrono::milliseconds interval,
                                 std::function<void()> tick)
{
    auto state = std::make_shared<State>();
    state->label = std::move(label);
    state->interval = interval;
    state->tick = std::move(tick);
    return state;
}

} // namespace

RepeatingTimer::RepeatingTimer(std::string label, std::chrono::milliseconds interval,
                               std::function<void()> tick)
    : state_(makeState<State>(std::move(label), interval, std::move(tick))),
      thread_([state = state_](std::stop_token stop) { run(state, std::move(stop)); })
{}

RepeatingTimer::~RepeatingTimer()
{
    thread_.request_stop();
    if (thread_.get_id() == std::this_thread::get_id())
        thread_.detach(); // dropped from its own tick: the loop ends when the tick returns
    else
        thread_.join();
}

void RepeatingTimer::run(const std::shared_ptr<State> &state, std::stop_token stop)
{
    setCurrentThreadName(state->label);
    auto next = std::chrono::steady_clock::now() + state->interval;
    std::unique_lock lock(state->mutex);
    for (;;) {
        // Returns at the tick's time or when the timer is stopped; nothing else notifies.
        state->wake.wait_until(lock, stop, next, [] { return false; });
        if (stop.stop_requested())
            return;
        lock.unlock();
        state->tick();
        lock.lock();
        // Counted from the planned time: with an interval of 100 ms, a tick due at 200 that ends
        // at 250 is followed by one at 300. After a tick longer than the interval, the missed ones
        // follow at once.
        next += state->interval;
    }
}

} // namespace corvane
