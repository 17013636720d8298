#pragma once

// The transfer work of one route (one source side to one destination side). The queue knows the route's
// jobs, keeps one entry per item in enqueue order, admits items through the route's own scheduler, runs each
// admitted item with the executor on a thread of its own, turns each run's outcome into the item's next state
// (retrying what may succeed later, asking about name conflicts one question per job), answers pause,
// resume, retry and cancel, follows the network, and publishes every change as an event.
//
// All state sits behind one mutex. The lock is never held across a run, a store call, the scheduler, a
// stop request, the conflict handler, the network probe or a listener: each operation takes it in short
// steps and looks at the state afresh after every step that released it, as the member comments say.
// Every public member blocks its caller (store writes, other steps) and may be called from any thread but a
// listener's; none is meant for the GUI thread.
//
// Every entry change goes through one place that checks it against the transition table; a change the
// table lacks is applied anyway, counted by edge and written to the system log.

#include "TransferCore/ConflictComparison.h"
#include "TransferCore/ConflictPolicy.h"
#include "TransferCore/Execution/TransferExecutor.h"
#include "TransferCore/Queue/ContinuousClock.h"
#include "TransferCore/Queue/PauseGuardedStore.h"
#include "TransferCore/Queue/QueueEntry.h"
#include "TransferCore/Queue/QueueEventChannel.h"
#include "TransferCore/Queue/QueueTasks.h"
#include "TransferCore/Queue/RetryPolicy.h"
#include "TransferCore/Queue/RetryWakeUps.h"
#include "TransferCore/Queue/TransferScheduler.h"
#include "TransferCore/Stores/StateStore.h"
#include "TransferCore/TransferJob.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace corvane {

class TransferQueue : public std::enable_shared_from_this<TransferQueue> {
public:
    // Asked when an item meets an existing target: the target path and, when known, both sides' sizes and
    // dates. Called on an item's thread, without the queue's lock; may block for as long as the user takes.
    // No decision leaves the item needing attention.
    using ConflictHandler = std::function<std::optional<ConflictDecision>(
        const std::string &path, const std::optional<ConflictComparison> &comparison)>;
    // Whether a network is available now. Called without the queue's lock.
    using NetworkProbe = std::function<bool()>;
    // Builds the queue's executor over the store it is given, which is the queue's store as the executor
    // must see it (see PauseGuardedStore).
    using ExecutorFactory = std::function<TransferExecutor(std::shared_ptr<StateStore> store)>;

    // The three counts of one job, by the states of its items.
    struct Tally {
        std::int64_t unsettled = 0;   // every state but completed, paused, needsAttention, failed, cancelled
        std::int64_t needingUser = 0; // paused, needsAttention, failed
        std::int64_t runnable = 0;    // queued, retryScheduled
        friend bool operator==(const Tally &, const Tally &) = default;
    };

    // Builds a queue with its own scheduler. An empty conflict handler leaves every conflict needing
    // attention. `clock` times the retry delays.
    static std::shared_ptr<TransferQueue>
    create(std::shared_ptr<TransferScheduler> scheduler, const ExecutorFactory &makeExecutor,
           std::shared_ptr<StateStore> store, RetryPolicy retryPolicy, ConflictHandler conflictHandler,
           NetworkProbe isNetworkAvailable,
           std::shared_ptr<const ContinuousClock> clock = BootClock::shared());

    // Stops the retry wake-ups; delivers the events already handed over, then no more.
    ~TransferQueue();

    TransferQueue(const TransferQueue &) = delete;
    TransferQueue &operator=(const TransferQueue &) = delete;

    // Adds a listener for the queue's events (entryChanged, jobChanged), delivered one at a time in order on
    // the queue's event thread.
    [[nodiscard]] ListenerToken subscribe(QueueEventChannel::Listener listener);

    // --- Entries, jobs and events ---

    // Stores the job, then all items in one transaction, then registers them: an item already known is
    // passed over; one cut off while removing a file is stored and registered as needsAttention. Nothing is
    // published and nothing starts until resumeJob. Throws the store's errors; memory then holds nothing the
    // store lacks.
    void enqueue(const TransferJob &job, const std::vector<TransferItem> &items);

    std::vector<QueueEntry> orderedEntries() const;
    std::optional<QueueEntry> entry(const Uuid &itemID) const;
    // The job as the queue knows it now (its state is the one last set), or none.
    std::optional<TransferJob> job(const Uuid &jobID) const;
    std::optional<Tally> tally(const Uuid &jobID) const;

    // --- Job control ---

    // Keeps the pass from admitting the job's items, stops its running items (their entries become paused;
    // their slots stay held until their runs end) and sets the job paused.
    void pauseJob(const Uuid &jobID);
    // Lets the job be admitted again, requeues its cut-off items from what the store holds, and pumps it.
    void resumeJob(const Uuid &jobID);
    // Puts the job's paused and cut-off entries (preparing to finalizing, waitingForNetwork) back to queued
    // with their stored items; running items are left alone.
    void requeueJobItems(const Uuid &jobID);
    // Stops the job for good: running entries become cancelling, then every unfinished entry cancelled; the
    // job is set cancelled; then the partial files of the entries that may have written one are removed.
    void cancelJob(const Uuid &jobID);
    // Requeues the job's needsAttention and failed entries (a needsAttention one from byte 0, without its
    // snapshot unless it is a removal) and pumps the job.
    void retryJob(const Uuid &jobID);
    // The item waits for the network ("waiting for a network"); nothing else happens.
    void markWaitingForNetwork(const Uuid &itemID);
    // Every entry waiting for the network becomes queued; every such job that is not paused is pumped.
    void networkBecameAvailable();

    // --- Pumping and runs ---

    // One admission pass over the job (see TransferQueuePump.cpp). Never throws.
    void pump(const Uuid &jobID);
    // Gives every other job that is not paused and has runnable items a pass.
    void pumpOtherJobs(const Uuid &jobID);

    // --- Counters of illegal state changes ---

    std::int64_t illegalTransitionCount() const;
    // Keyed "<from>-><to>" by the states' stored names.
    std::map<std::string, std::int64_t> illegalTransitionsByEdge() const;

private:
    struct Running {
        std::stop_source stop;
        Uuid jobID;
    };

    // The queue's lock. Releasing it (at the end of a scope, or in unlock before a blocking step) writes out
    // the system-log lines gathered while it was held.
    class Guard {
    public:
        explicit Guard(const TransferQueue &queue);
        ~Guard() { unlock(); }
        Guard(const Guard &) = delete;
        Guard &operator=(const Guard &) = delete;
        void unlock();
        void lock();

    private:
        const TransferQueue &queue_;
        std::unique_lock<std::mutex> lock_;
    };

    using Change = std::function<void(QueueEntry &)>;

    TransferQueue(std::shared_ptr<TransferScheduler> scheduler, std::shared_ptr<PauseGuardedStore> store,
                  RetryPolicy retryPolicy, ConflictHandler conflictHandler, NetworkProbe isNetworkAvailable,
                  std::shared_ptr<const ContinuousClock> clock, TransferExecutor executor);

    // Members named ...Locked are entered and left with `guard` holding the lock, and may release it in
    // between where they say so.

    // Each returns the job's stored items by id (the first of a repeated id), or none when the store fails.
    // Called without the lock.
    std::unordered_map<Uuid, TransferItem> storedItems(const Uuid &jobID) const;

    void pumpLocked(Guard &guard, const Uuid &jobID);
    // Starts an admitted item: entry transferring, a thread for the run, the item in `running`. No release
    // of the lock. False (with the entry untouched and nothing running) when no thread could be started.
    bool startItemLocked(const Uuid &itemID, const Uuid &jobID);
    void requeueJobItemsLocked(Guard &guard, const Uuid &jobID);
    void pumpOtherJobsLocked(Guard &guard, const Uuid &jobID);

    // The end of one run, on the item's thread (see TransferQueueRun.cpp).
    void runItem(const Uuid &itemID, const TransferOutcome &outcome, const Uuid &jobID);
    void handleFailureLocked(Guard &guard, const Uuid &itemID, const TransferOutcome &outcome,
                             const Uuid &jobID, NetworkAvailability network);
    void handleConflictLocked(Guard &guard, const Uuid &itemID, const TransferOutcome &outcome,
                              const Uuid &jobID);
    // Whether the clean-up of a cancelled item stores `cancelled` for it.
    enum class RecordCancelled { no, yes };
    // Reads the job's stored items, stores `cancelled` when asked, and removes the leftover partial file of
    // the stored item (else the entry's). Releases the lock for the store and the removal.
    void removePartialOfCancelledLocked(Guard &guard, const Uuid &itemID, const Uuid &jobID,
                                        RecordCancelled record);
    void pausedHandBackLocked(Guard &guard, const Uuid &itemID, const Uuid &jobID);
    // A store write whose failure the queue ignores. Called without the lock.
    void storeItemState(const Uuid &itemID, TransferState state) const;

    // --- Entry changes, tallies and job settlement (TransferQueueEntries.cpp) ---

    // Applies `change` to the item's entry: checks the state change, moves the tallies, rewinds the job's
    // pump cursor when the entry becomes runnable, and publishes the entry. Nothing for an unknown item.
    void updateEntry(const Uuid &itemID, const Change &change);
    void adjustTally(const Uuid &jobID, TransferState state, std::int64_t delta);
    void checkTransition(TransferState from, TransferState to);
    // Sets, stores (releasing the lock for the write) and publishes a job's new state.
    void setJobStateLocked(Guard &guard, const Uuid &jobID, TransferState state);
    // Settles the job as completed or needsAttention when nothing of it is unsettled or running.
    void itemTaskFinishedLocked(Guard &guard, const Uuid &jobID);
    bool jobHasRunningItem(const Uuid &jobID) const;
    // The job's running items with their runs' stop sources (stopped only after the lock is released, since
    // a stop runs the run's stop callbacks on the calling thread).
    std::vector<std::pair<Uuid, std::stop_source>> runningItemsOf(const Uuid &jobID) const;

    std::shared_ptr<TransferScheduler> scheduler_;
    std::shared_ptr<PauseGuardedStore> store_;
    RetryPolicy retryPolicy_;
    ConflictHandler conflictHandler_;
    NetworkProbe isNetworkAvailable_;
    std::shared_ptr<const ContinuousClock> clock_;
    TransferExecutor executor_;

    mutable std::mutex mutex_;
    mutable std::vector<std::string> pendingLogLines_;

    std::unordered_map<Uuid, ConflictPolicy> jobPolicyOverride_;
    std::unordered_map<Uuid, ConflictPolicy> itemPolicyOverride_;
    std::unordered_set<Uuid> awaitingAnswer_;
    std::unordered_set<Uuid> parkedForAnswer_;
    std::unordered_map<Uuid, QueueEntry> entries_;
    std::vector<Uuid> order_;
    std::unordered_map<Uuid, std::vector<Uuid>> jobItems_;
    std::unordered_map<Uuid, std::size_t> positionInJob_;
    std::unordered_map<Uuid, std::size_t> pumpCursor_;
    std::unordered_map<Uuid, Tally> tallies_;
    std::unordered_map<Uuid, TransferJob> jobs_;
    std::unordered_map<Uuid, Running> running_;
    std::unordered_set<Uuid> pausedJobs_;
    std::unordered_map<Uuid, ContinuousClock::Instant> retryNotBefore_;
    std::int64_t illegalTransitionCount_ = 0;
    std::map<std::string, std::int64_t> illegalTransitionsByEdge_;

    // Declared last: destroyed first, so no thread or listener outlives the state above.
    QueueEventChannel events_;
    QueueTasks tasks_;
    std::unique_ptr<RetryWakeUps> wakeUps_; // pumps a job when an item's retry delay has passed
};

} // namespace corvane
