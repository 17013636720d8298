#include "TransferCore/Queue/QueueTasks.h"

#include "TransferCore/ThreadName.h"

#include <algorithm>
#include <vector>

namespace corvane {

QueueTasks::QueueTasks() : shared_(std::make_shared<Shared>()) {}

QueueTasks::~QueueTasks()
{
    stopAll();
    waitForAll();
    {
        std::lock_guard lock(shared_->mutex);
        shared_->closing = true;
    }
    shared_->waiting.notify_all();
}

void QueueTasks::start(const std::string &label, std::stop_source stop,
                       std::function<void(std::stop_token)> work)
{
    // The run counts as live from the moment start returns, so that waitForAll waits for it.
    std::lock_guard lock(shared_->mutex);
    const std::uint64_t id = shared_->nextID++;
    shared_->live.emplace(id, Run{stop, std::nullopt});
    shared_->queued.push_back(Task{id, label, std::move(stop), std::move(work)});
    // Idle workers not yet woken for an earlier task take this one.
    if (shared_->idle >= static_cast<std::int64_t>(shared_->queued.size())) {
        shared_->waiting.notify_one();
        return;
    }
    try {
        std::thread(&QueueTasks::work, shared_).detach();
    } catch (...) {
        shared_->queued.pop_back();
        shared_->live.erase(id);
        throw;
    }
    ++shared_->workers;
}

void QueueTasks::work(const std::shared_ptr<Shared> &shared)
{
    std::string name;
    std::unique_lock lock(shared->mutex);
    for (;;) {
        if (shared->queued.empty()) {
            ++shared->idle;
            const bool woken = shared->waiting.wait_for(
                lock, idleTimeout, [&] { return !shared->queued.empty() || shared->closing; });
            --shared->idle;
            if (!woken || shared->queued.empty())
                break; // idle for too long, or the set is gone
        }
        Task task = std::move(shared->queued.front());
        shared->queued.pop_front();
        shared->live.at(task.id).worker = std::this_thread::get_id();
        lock.unlock();

        if (task.label != name) {
            setCurrentThreadName(task.label);
            name = task.label;
        }
        task.work(task.stop.get_token());
        task.work = nullptr; // what the work captured goes before the run counts as ended

        lock.lock();
        shared->live.erase(task.id);
        shared->ended.notify_all();
    }
    --shared->workers;
}

void QueueTasks::stopAll()
{
    std::vector<std::stop_source> sources;
    {
        std::lock_guard lock(shared_->mutex);
        for (const auto &[id, run] : shared_->live)
            sources.push_back(run.stop);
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
        return std::ranges::all_of(shared_->live,
                                   [&](const auto &entry) { return entry.second.worker == self; });
    });
}

std::int64_t QueueTasks::workerCount() const
{
    std::lock_guard lock(shared_->mutex);
    return shared_->workers;
}

} // namespace corvane
