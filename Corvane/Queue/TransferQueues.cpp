/*
 * Owns one transfer queue per route, makes queues as routes are first used and passes their events
 * to one handler on the context's thread. queues_ holds them in order of creation, queueForRoute_
 * finds one by its route, and queueOfJob_ finds one by a job it holds. That last map is filled
 * only through hold, so commands for all jobs reach just the jobs recorded there. Queues are never
 * removed before the destructor, which keeps the stored positions and raw pointers valid.
 */
#include "Corvane/Queue/TransferQueues.h"

#include "Corvane/Threads/ThreadHandOver.h"
#include "LocalFS/LocalFileService.h"
#include "TransferCore/Queue/RetryPolicy.h"
#include "TransferCore/Queue/TransferScheduler.h"
#include "TransferCore/SideKey.h"

#include <QObject>

namespace corvane {

QueueSide QueueSide::thisMachine()
{
    return {std::make_shared<StaticFileServiceProvider>(std::make_shared<LocalFileService>()),
            Place::thisMachine()};
}

// The members must be set before the body runs, since makeQueue uses the store, the probe, the
// context, the handler and the expected targets. The local queue made here is the front of
// queues_, which thisMachineQueue relies on.
TransferQueues::TransferQueues(std::shared_ptr<StateStore> store, NetworkProbe isNetworkAvailable,
                               QObject *context, EventHandler handle)
    : store_(std::move(store)), isNetworkAvailable_(std::move(isNetworkAvailable)), context_(context),
      handle_(std::move(handle)), expectedTargets_(std::make_shared<ExpectedTargets>())
{
    const QueueSide local = QueueSide::thisMachine();
    makeQueue(routeKey(local, local), local, local);
}

TransferQueues::~TransferQueues()
{
    // No listener may post from here on; then the queues close (their runs are stopped and their open
    // questions dropped). Calls already posted die with the context.
    for (OwnedQueue &owned : queues_)
        owned.listening.unsubscribe();
    queues_.clear();
}

// The direction counts: copying from A to B and from B to A are two routes with two queues.
std::string TransferQueues::routeKey(const QueueSide &source, const QueueSide &destination)
{
    return source.key() + ">" + destination.key();
}

// Adds a queue without looking for an existing one, so the caller must know that the key is new,
// as routeQueue checks.
void TransferQueues::makeQueue(const std::string &key, const QueueSide &source, const QueueSide &destination)
{
    const SideLocations locations{source.place.location, destination.place.location};
    std::shared_ptr<TransferQueue> queue = TransferQueue::create(
        std::make_shared<TransferScheduler>(schedulerLimits),
        [&](std::shared_ptr<StateStore> queueStore, std::shared_ptr<EventSink> progress) {
            TransferExecutor executor(source.provider, destination.provider, locations, std::move(queueStore),
                                      std::move(progress));
            // All executors of all queues share this one object, so an expectation set through
            // expectedTargets() is seen whatever the route.
            executor.expectTargetsFrom(expectedTargets_);
            return executor;
        },
        store_, RetryPolicy::uniform(), TransferQueue::ConflictQuestions::asked, isNetworkAvailable_);
    // The listener takes the plain pointer: a shared one, held by the queue's own listener, would
    // keep the queue alive for good.
    TransferQueue *raw = queue.get();
    // The listener runs on the queue's event thread; the queued call keeps the queue's order, and Qt drops
    // it when the context is destroyed before it runs (the token is released before that).
    ListenerToken listening =
        queue->subscribe([context = context_.data(), handle = handle_, raw](const QueueEvent &event) {
            postTo(context, [handle, raw, event] { handle(raw, event); });
        });
    // The size before the append is the new queue's position: with two queues present, the third
    // gets 2. A position stays right when the vector grows, whereas a pointer to an OwnedQueue
    // would not.
    queueForRoute_.emplace(key, queues_.size());
    OwnedQueue &owned = queues_.emplace_back();
    owned.queue = std::move(queue);
    owned.sourceKey = source.key();
    owned.destinationKey = destination.key();
    owned.sourceIsLocal = source.key() == localSideKey;
    owned.targetIsLocal = destination.key() == localSideKey;
    owned.listening = std::move(listening);
}

// Only the two side keys choose the queue. Sides with known keys but other providers get the queue
// that exists.
TransferQueue &TransferQueues::routeQueue(const QueueSide &source, const QueueSide &destination)
{
    const std::string key = routeKey(source, destination);
    if (!queueForRoute_.contains(key))
        makeQueue(key, source, destination);
    return *queues_[queueForRoute_.at(key)].queue;
}

std::vector<TransferQueue *> TransferQueues::queues() const
{
    std::vector<TransferQueue *> all;
    for (const OwnedQueue &owned : queues_)
        all.push_back(owned.queue.get());
    return all;
}

std::string TransferQueues::destinationKey(const TransferQueue &queue) const
{
    for (const OwnedQueue &owned : queues_)
        if (owned.queue.get() == &queue)
            return owned.destinationKey;
    return {};
}

// The map has only a plain pointer, so the owning entry is searched for to give a shared one. The
// caller can then keep the queue beyond this object's life.
std::shared_ptr<TransferQueue> TransferQueues::queueOfJob(const Uuid &jobID) const
{
    const auto held = queueOfJob_.find(jobID);
    if (held == queueOfJob_.end())
        return nullptr;
    for (const OwnedQueue &owned : queues_)
        if (owned.queue.get() == held->second)
            return owned.queue;
    return nullptr;
}

// Gives a copy, which later calls to hold do not change.
std::unordered_set<Uuid> TransferQueues::heldJobs() const
{
    std::unordered_set<Uuid> held;
    for (const auto &[jobID, queue] : queueOfJob_)
        held.insert(jobID);
    return held;
}

std::optional<std::pair<std::string, std::string>> TransferQueues::sidesOfJob(const Uuid &jobID) const
{
    const auto held = queueOfJob_.find(jobID);
    if (held == queueOfJob_.end())
        return std::nullopt;
    for (const OwnedQueue &owned : queues_)
        if (owned.queue.get() == held->second)
            return std::pair(owned.sourceKey, owned.destinationKey);
    return std::nullopt;
}

void TransferQueues::afterEventsApplied(std::function<void()> done)
{
    // Each queue's call comes after the listener above has re-posted that queue's earlier events, and is
    // posted after them in turn; the last of them calls `done`.
    const auto remaining = std::make_shared<std::size_t>(queues_.size());
    // Shared, so that the calls of all queues refer to one function instead of each carrying a
    // copy.
    const auto shared = std::make_shared<std::function<void()>>(std::move(done));
    for (OwnedQueue &owned : queues_) {
        owned.queue->afterEvents([context = context_, remaining, shared] {
            postToApplication([context, remaining, shared] {
                // The context is tested first, so once it is gone the count stops and done is not
                // called.
                if (context && --*remaining == 0)
                    (*shared)();
            });
        });
    }
}

// Calls the command on the queue of each recorded job and returns the ids of all jobs it was
// called for, in no particular order. Events reach the handler as posted calls, so a handler that
// calls hold does not change the map during this loop.
std::vector<Uuid> TransferQueues::forEachJob(void (TransferQueue::*command)(const Uuid &))
{
    // Every job stored or restored; not every row need be whole to know them.
    std::vector<Uuid> acted;
    for (const auto &[jobID, queue] : queueOfJob_) {
        (queue->*command)(jobID);
        acted.push_back(jobID);
    }
    return acted;
}

std::vector<Uuid> TransferQueues::pauseAll()
{
    return forEachJob(&TransferQueue::pauseJob);
}

void TransferQueues::resumeAll()
{
    forEachJob(&TransferQueue::resumeJob);
}

void TransferQueues::retryFailed()
{
    forEachJob(&TransferQueue::retryJob);
}

void TransferQueues::cancelAll()
{
    forEachJob(&TransferQueue::cancelJob);
}

// Goes by queue and not by job, so it also reaches queues whose jobs have not been recorded with
// hold.
void TransferQueues::requeueWaitingForNetwork()
{
    for (const OwnedQueue &owned : queues_)
        owned.queue->networkBecameAvailable();
}

} // namespace corvane
