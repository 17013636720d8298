#pragma once

// New work for the queues and what became of it. A copy or move between the panes (enqueueTransfer) and a
// synchronisation plan (enqueuePlan) read the sources, plan folders and make the destination folders on the
// background helper, then hand their jobs to the route's queue in one command, which stores and starts them
// and tells of them on its event stream; each enqueue returns a JobHandle that says how it ended, and a
// watch (watchJobs) says when jobs have settled.
//
// Conflict questions arrive on a queue's event stream; they are asked through the InteractionCenter and
// answered with the queue's answerConflict. A center that is gone, or a cancelled question, answers no
// decision. No item thread waits for the GUI. A guarded copy (one whose target carries a TargetExpectation)
// is never asked about: its job runs under `ask`, and `replace` is answered here when the file found is the
// one expected, else no decision, so the item needs attention and nothing is overwritten. The other copies
// of such a job are answered with the job's own policy.
//
// GUI thread only; it lives as long as its queue model.

#include "Corvane/Queue/JobHandle.h"
#include "Corvane/Queue/QueueTerms.h"
#include "TransferCore/Queue/TargetExpectation.h"
#include "TransferCore/Queue/TransferQueue.h"
#include "TransferCore/Stores/StateStore.h"
#include "TransferCore/TransferJob.h"
#include "TransferCore/Uuid.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace corvane {

class FolderDates;
class InteractionCenter;
class QueueModel;
class TransferQueues;

class QueueJobs final : public QObject {
    Q_OBJECT

public:
    // Told about every item that reaches an end state: its job, source path, target path, operation.
    using ItemFinished =
        std::function<void(const Uuid &, const std::string &, const std::string &, TransferOperation)>;

    QueueJobs(QueueModel &model, TransferQueues &queues, InteractionCenter *interactions);
    ~QueueJobs() override;

    // Has `queue` store the jobs in order and start them when asked (TransferQueue::enqueueJobs): one
    // command, and the rows and the end come back on the queue's event stream. The handle ends once the rows
    // of the jobs stored are in place.
    JobHandle *enqueueJobs(std::vector<TransferQueue::NewJob> jobs, TransferQueue &queue,
                           TransferQueue::StartJobs start);
    // Has `queue` store the job and its items, which starts nothing.
    JobHandle *enqueueJob(TransferJob job, std::vector<TransferItem> items, TransferQueue &queue);
    // As enqueueJob, the items given a chunk at a time on the queue's owner (TransferQueue::enqueueInChunks).
    JobHandle *enqueueJobInChunks(TransferJob job, StateStore::ItemChunks chunks, TransferQueue &queue);

    // Examines the sources, plans folders, makes the destination folders, stores the job and starts it;
    // `done` gets the new job's id, or none when nothing was enqueued (the notice says why, when there is
    // something to say).
    void enqueueTransfer(TransferRequest request, std::function<void(std::optional<Uuid>)> done = {});
    // Makes the plan's folders, stores the removal job and the copy job (both before either starts), then
    // starts them; `done` gets their ids, removal job first, or nothing when storing failed. When the copy
    // job cannot be stored, the removal job is cancelled, so that no removal ever runs without its copies.
    void enqueuePlan(QueuePlan plan, std::function<void(std::vector<Uuid>)> done = {});

    // A handle that settles once every job has: a job's state is its last event's, else what its queue
    // holds; a job that no queue holds counts as settled. A child of `receiver` (of this owner for none).
    JobHandle *watchJobs(std::vector<Uuid> jobIDs, QObject *receiver,
                         PausedJobs paused = PausedJobs::settled);
    // watchJobs, `done` called with the states once the jobs have settled.
    void waitForJobStates(std::vector<Uuid> jobIDs, QObject *receiver,
                          std::function<void(const SettledStates &)> done,
                          PausedJobs paused = PausedJobs::settled);
    void waitForJobs(std::vector<Uuid> jobIDs, QObject *receiver, std::function<void()> done);
    // Pauses every job, then `paused` once every job it paused has settled.
    void pauseAllAndWait(std::function<void()> paused);

    void setOnItemFinished(ItemFinished onItemFinished) { onItemFinished_ = std::move(onItemFinished); }

    // --- What the queue model hands on from the queues' events ---
    void jobChanged(const Uuid &jobID, TransferState state);
    // `before` is the state of the item's row before the entry, none when it has no row yet.
    void entryChanged(const TransferQueue &queue, const QueueEntry &entry,
                      std::optional<TransferState> before);
    void enqueued(const queueevent::Enqueued &end);
    void askConflict(TransferQueue &queue, const queueevent::ConflictQuestion &question);

signals:
    // A queue stored jobs (or refused them), and their rows are in place.
    void jobsEnqueued(const corvane::queueevent::Enqueued &end);

private:
    // The expectation of one guarded item, kept while the item may still run (a failed one may be retried).
    struct Guard {
        Uuid itemID;
        TargetExpectation expectation;
    };
    using GuardKey = std::pair<std::string, std::string>; // destination key, target path
    using JobAndItems = std::pair<TransferJob, std::vector<TransferItem>>;

    // Stores both jobs of a plan (either may be absent), then starts them.
    void enqueuePlanJobs(std::optional<JobAndItems> removals, std::optional<JobAndItems> copies,
                         std::unordered_map<Uuid, TargetExpectation> expectations, const JobTerms &terms,
                         std::function<void(std::vector<Uuid>)> done);
    // Keeps the expectations of `items` (those in `expectations`, by item id) and puts the job under `ask`
    // when one of them is guarded.
    void guardJob(TransferJob &job, const std::vector<TransferItem> &items,
                  const std::unordered_map<Uuid, TargetExpectation> &expectations,
                  const QueueSide &destination);
    void dropGuards(const TransferJob &job, const std::vector<TransferItem> &items,
                    const QueueSide &destination);
    // Whether `question` is answered here (a guarded job's item), and with which decision.
    bool answersItself(const TransferQueue &queue, const queueevent::ConflictQuestion &question,
                       std::optional<ConflictDecision> &decision) const;
    // The state each job settled in, or none while one has not; `held` is what the queues held when the
    // watch began.
    std::optional<SettledStates> settledStates(const std::vector<Uuid> &jobIDs, const SettledStates &held,
                                               PausedJobs paused) const;
    void reportFinished(const QueueEntry &entry);

    QueueModel &model_;
    TransferQueues &queues_;
    QPointer<InteractionCenter> interactions_;
    ItemFinished onItemFinished_;
    std::map<GuardKey, Guard> guards_;
    std::unordered_map<Uuid, ConflictPolicy> policyOfGuardedJob_; // the policy a guarded job was given
    FolderDates *folderDates_;                                    // a child
};

} // namespace corvane
