#pragma once

// The application's transfer queues, one per route (a source side and a destination side, each this machine
// or one saved server); a route is keyed by the source's side key, ">" and the destination's. The first
// queue, this machine to this machine, exists from construction on; the others are made on first use and
// kept as long as the owner. The owner knows which queue holds each job the queues told of, and gives the
// commands that act on every job.
//
// GUI thread only. Each queue's event stream is re-posted to the context's thread in the order the queue
// emitted it and handed to one handler; events still under way when the owner goes are dropped.

#include "Corvane/Queue/QueueTerms.h"
#include "TransferCore/Execution/ExpectedTargets.h"
#include "TransferCore/Queue/TransferQueue.h"
#include "TransferCore/Uuid.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

class QObject;

namespace corvane {

class StateStore;

// A queue as the readers of its entries see it.
struct QueueRoute {
    std::shared_ptr<TransferQueue> queue;
    std::string sourceKey;
    std::string destinationKey;
    bool sourceIsLocal = false;
    bool targetIsLocal = false;
};

class TransferQueues final {
public:
    using NetworkProbe = TransferQueue::NetworkProbe;
    using EventHandler = std::function<void(TransferQueue *, const QueueEvent &)>;

    // What every queue's scheduler lets run at once: the scheduler's own limits (4 transfers, 2 transfers
    // and 2 listings per server).
    static constexpr SchedulerLimits schedulerLimits{};

    // Makes the first queue. `isNetworkAvailable` is called from the queues' threads; `handle` gets every
    // event on `context`'s thread, not once `context` is gone.
    TransferQueues(std::shared_ptr<StateStore> store, NetworkProbe isNetworkAvailable, QObject *context,
                   EventHandler handle);
    // Stops listening to the queues first, so that no event is handed on from here, then closes them.
    ~TransferQueues();
    TransferQueues(const TransferQueues &) = delete;
    TransferQueues &operator=(const TransferQueues &) = delete;

    static std::string routeKey(const QueueSide &source, const QueueSide &destination);

    // The route's queue, made on first use over these two sides' providers; a queue that exists keeps the
    // providers it was made with.
    TransferQueue &routeQueue(const QueueSide &source, const QueueSide &destination);
    // The queue from this machine to this machine.
    TransferQueue &thisMachineQueue() const { return *queues_.front().queue; }
    // Every queue, in the order they were made.
    std::vector<TransferQueue *> queues() const;
    std::vector<QueueRoute> routes() const { return {queues_.begin(), queues_.end()}; }
    // The endpoint key of the queue's destination side; empty for a queue not owned here.
    std::string destinationKey(const TransferQueue &queue) const;
    // The expectations of guarded items, which every queue's executors read.
    ExpectedTargets &expectedTargets() const { return *expectedTargets_; }

    // Records that `queue` holds the job (told by its events).
    void hold(const Uuid &jobID, TransferQueue *queue) { queueOfJob_.insert_or_assign(jobID, queue); }
    bool holds(const Uuid &jobID) const { return queueOfJob_.contains(jobID); }
    // The queue that holds the job, or null.
    std::shared_ptr<TransferQueue> queueOfJob(const Uuid &jobID) const;
    std::unordered_set<Uuid> heldJobs() const;
    // The side keys of the route of the job's queue (source, destination); none for a job no queue holds.
    std::optional<std::pair<std::string, std::string>> sidesOfJob(const Uuid &jobID) const;

    // Calls `done` on the GUI thread once the context has been handed every event that the queues gave
    // before the commands given so far had run. Dropped when the context is destroyed first.
    void afterEventsApplied(std::function<void()> done);

    // Each acts on every job a queue holds, finished or not; pauseAll gives the jobs it paused.
    std::vector<Uuid> pauseAll();
    void resumeAll();
    void retryFailed();
    void cancelAll();
    // Every queue's items that wait for a network become runnable.
    void requeueWaitingForNetwork();

private:
    struct OwnedQueue : QueueRoute {
        ListenerToken listening;
    };

    void makeQueue(const std::string &routeKey, const QueueSide &source, const QueueSide &destination);
    std::vector<Uuid> forEachJob(void (TransferQueue::*command)(const Uuid &));

    std::shared_ptr<StateStore> store_;
    NetworkProbe isNetworkAvailable_;
    QPointer<QObject> context_;
    EventHandler handle_;
    std::shared_ptr<ExpectedTargets> expectedTargets_;
    std::vector<OwnedQueue> queues_;
    std::unordered_map<std::string, std::size_t> queueForRoute_;
    std::unordered_map<Uuid, TransferQueue *> queueOfJob_;
};

} // namespace corvane
