/*
 * Gives each caller of a key a ticket and lets one of them at a time sync for the tickets not yet
 * covered, with the mutex released meanwhile. The others sleep until the covered count reaches
 * their ticket. A failure is stored with its range of tickets, so each caller can look up its own
 * result.
 */
#include "LocalFS/SharedSyncs.h"

namespace corvane {

void SharedSyncs::sync(const std::string &key, const SyncNow &syncNow)
{
    std::unique_lock lock(mutex_);
    // A node's address stays while the map grows; the entry is erased only by its last waiter.
    Stream &state = streams_[key];
    ++state.waiting;
    const std::uint64_t ticket = ++state.requested;
    while (state.covered < ticket) {
        if (state.syncing) {
            changed_.wait(lock);
            continue;
        }
        state.syncing = true;
        const std::uint64_t first = state.covered + 1;
        // Fixed before unlocking: if 2 and 3 arrive while ticket 1 syncs, the next sync covers 2
        // to 3 and is told 2 callers.
        const std::uint64_t last = state.requested;
        lock.unlock();
        std::exception_ptr failure;
        try {
            syncNow(last - first + 1);
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        state.syncing = false;
        state.covered = last;
        if (failure)
            state.failures.push_back({first, last, failure});
        changed_.notify_all();
    }
    std::exception_ptr failure;
    for (const Failure &each : state.failures)
        if (each.first <= ticket && ticket <= each.last)
            failure = each.error;
    if (--state.waiting == 0)
        streams_.erase(key);
    lock.unlock();
    if (failure)
        std::rethrow_exception(failure);
}

int SharedSyncs::waiting(const std::string &key)
{
    std::lock_guard lock(mutex_);
    const auto found = streams_.find(key);
    return found == streams_.end() ? 0 : found->second.waiting;
}

} // namespace corvane
