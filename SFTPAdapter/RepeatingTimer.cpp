#include "SFTPAdapter/RepeatingTimer.h"

#include "TransferCore/ThreadName.h"

#include <utility>

namespace corvane {

RepeatingTimer::RepeatingTimer(std::string label, std::chrono::milliseconds interval,
                               std::function<void()> tick)
    : label_(std::move(label)), interval_(interval), tick_(std::move(tick)),
      thread_([this](std::stop_token stop) { run(std::move(stop)); })
{}

RepeatingTimer::~RepeatingTimer()
{
    thread_.request_stop();
    if (thread_.get_id() == std::this_thread::get_id())
        thread_.detach(); // dropped from its own tick: the loop ends when the tick returns
    else
        thread_.join();
}

void RepeatingTimer::run(std::stop_token stop)
{
    setCurrentThreadName(label_);
    auto next = std::chrono::steady_clock::now() + interval_;
    std::unique_lock lock(mutex_);
    for (;;) {
        // Returns at the tick's time or when the timer is stopped; nothing else notifies.
        wake_.wait_until(lock, stop, next, [] { return false; });
        if (stop.stop_requested())
            return;
        lock.unlock();
        tick_();
        lock.lock();
        next += interval_;
    }
}

} // namespace corvane
