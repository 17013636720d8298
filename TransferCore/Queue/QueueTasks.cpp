#include "TransferCore/Queue/QueueTasks.h"

#include "TransferCore/ThreadName.h"

#include <vector>

namespace corvane {

QueueTasks::QueueTasks() : shared_(std::make_shared<Shared>()) {}

QueueTasks::~QueueTasks()
{
    stopAll();
    waitForAll();
}

void QueueTasks::start(const std::string &label, std::stop_source stop,
                       std::function<void(std::stop_token)> work)
{
    // The thread registers itself before it runs `work`; holding the lock across the start makes waitForAll
    // see it from the moment start returns.
    std::lock_guard lock(shared_->mutex);
    std::thread thread([shared = shared_, label, stop, work = std::move(work)]() mutable {
        setCurrentThreadName(label);
        work(stop.get_token());
        work = nullptr; // what the work captured goes before the thread counts as ended
        {
            std::lock_guard done(shared->mutex);
            shared->live.erase(std::this_thread::get_id());
        }
        shared->ended.notify_all();
    });
    shared_->live.emplace(thread.get_id(), std::move(stop));
    thread.detach();
}

void QueueTasks::stopAll()
{
    std::vector<std::stop_source> sources;
    {
        std::lock_guard lock(shared_->mutex);
        for (const auto &[id, stop] : shared_->live)
            sources.push_back(stop);
    }
    // Stop callbacks run here, outside the lock.
    for (std::stop_source &stop : sources)
        stop.request_stop();
}

void QueueTasks::waitForAll()
{
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock lock(shared_->mutex);
    shared_->ended.wait(lock, [&] {
        return shared_->live.empty() || (shared_->live.size() == 1 && shared_->live.contains(self));
    });
}

} // namespace corvane
