/*
 * Keeps due instants in time order behind one mutex; schedule fills the list and a single thread
 * empties it. That thread waits on the condition variable while the list is empty and on the clock
 * while the earliest instant lies ahead. Ending a wait early therefore takes two signals, a notify
 * and a stop of the current sleep, the latter sent only after the lock is released.
 */
#include "TransferCore/Queue/RetryWakeUps.h"

#include "TransferCore/ThreadName.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <unordered_set>
#include <vector>

namespace corvane {

struct RetryWakeUps::Shared {
    Shared(std::shared_ptr<const ContinuousClock> clock, Wake wake)
        : clock(std::move(clock)), wake(std::move(wake))
    {}

    const std::shared_ptr<const ContinuousClock> clock;
    const Wake wake;
    std::mutex mutex;
    std::condition_variable changed;
    std::multimap<ContinuousClock::Instant, Uuid> due;
    std::optional<std::stop_source> sleeping; // the sleep in progress, cut short by an earlier instant
    bool stopping = false;
};

// The thread captures its own shared_ptr, so the state outlives this object when the destructor
// detaches.
RetryWakeUps::RetryWakeUps(std::shared_ptr<const ContinuousClock> clock, Wake wake)
    : shared_(std::make_shared<Shared>(std::move(clock), std::move(wake))),
      thread_([shared = shared_] { run(shared); })
{}

RetryWakeUps::~RetryWakeUps()
{
    std::optional<std::stop_source> sleeping;
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stopping = true;
        sleeping = shared_->sleeping;
    }
    shared_->changed.notify_all();
    if (sleeping)
        sleeping->request_stop();
    // A thread cannot join itself, as it would have to when wake destroys this object.
    if (thread_.get_id() == std::this_thread::get_id())
        thread_.detach();
    else
        thread_.join();
}

void RetryWakeUps::schedule(ContinuousClock::Instant due, const Uuid &jobID)
{
    std::optional<std::stop_source> cutShort;
    {
        std::lock_guard lock(shared_->mutex);
        // Compared before the insert. An equal or later instant leaves the sleep alone, since the
        // thread rereads the list on waking.
        const bool earliest = shared_->due.empty() || due < shared_->due.begin()->first;
        shared_->due.emplace(due, jobID);
        if (earliest)
            cutShort = shared_->sleeping;
    }
    shared_->changed.notify_all();
    // Outside the lock: a stop runs the clock's wake-up on this thread.
    if (cutShort)
        cutShort->request_stop();
}

void RetryWakeUps::run(const std::shared_ptr<Shared> &shared)
{
    setCurrentThreadName("app.corvane.queue.retry");
    std::unique_lock lock(shared->mutex);
    for (;;) {
        shared->changed.wait(lock, [&] { return shared->stopping || !shared->due.empty(); });
        if (shared->stopping)
            return;
        const ContinuousClock::Instant now = shared->clock->now();
        const ContinuousClock::Instant earliest = shared->due.begin()->first;
        if (earliest > now) {
            std::stop_source sleep;
            // Set before unlocking, so an earlier instant can cut this sleep short; copies share
            // one stop state, so even a stop requested before sleepFor begins shows in the token.
            shared->sleeping = sleep;
            lock.unlock();
            shared->clock->sleepFor(earliest - now, sleep.get_token());
            lock.lock();
            shared->sleeping.reset();
            continue;
        }
        std::vector<Uuid> jobs;
        std::unordered_set<Uuid> seen;
        while (!shared->due.empty() && shared->due.begin()->first <= now) {
            // With now at 11 and entries A at 10, A at 11 and B at 12, A is woken once and B
            // stays.
            if (seen.insert(shared->due.begin()->second).second)
                jobs.push_back(shared->due.begin()->second);
            shared->due.erase(shared->due.begin());
        }
        // wake may call schedule, which locks this same mutex.
        lock.unlock();
        for (const Uuid &jobID : jobs)
            shared->wake(jobID);
        lock.lock();
    }
}

} // namespace corvane
