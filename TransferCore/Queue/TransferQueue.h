#pragma once

// The transfer work of one route (one source side to one destination side). The queue knows the route's
// jobs, keeps one entry per item in enqueue order, admits items through the route's own scheduler, runs each
// admitted item with the executor on a thread of its own, turns each run's outcome into the item's next state
// (retrying what may succeed later, asking about name conflicts one question per job), answers pause,
// resume, retry and cancel, follows the network, and publishes every change as an event.
//
// One owner: all of the queue's state belongs to its serial queue ("app.corvane.queue") and is touched only
// by steps running there, one at a time. Commands post a step and return at once, from any thread; a run
// ends on its item's thread by posting its outcome back. The owner makes the queue's store calls itself, so
// a slow store delays the queue's steps but never a command's caller. Removing a partial file (which may be
// a server call) runs on a thread of its own and posts back what follows it.
//
// Everything the queue has to say comes out as one ordered stream of QueueEvents (entry and job changes,
// coalesced progress, conflict questions), delivered on the event thread. A conflict question is a parked
// state: the item's run has ended, the question's event carries an id, and answerConflict with that id
// settles it; nothing waits for the user.
//
// A run whose side's service is still being made (its connect may be waiting for the user's answer) ends at
// once (TransferOutcome::awaitingService): its item is parked as queued with the wait's reason, and the queue
// admits nothing more until the service is ready; then the item runs again, or takes the connect's failure
// as its own. No thread waits meanwhile.
//
// Every entry change goes through one place that checks it against the transition table; a change the
// table lacks is applied anyway, counted by edge and written to the system log.

#include "TransferCore/ConflictPolicy.h"
#include "TransferCore/Execution/TransferExecutor.h"
#include "TransferCore/Queue/ContinuousClock.h"
#include "TransferCore/Queue/PauseGuardedStore.h"
#include "TransferCore/Queue/QueueEntries.h"
#include "TransferCore/Queue/QueueEntry.h"
#include "TransferCore/Queue/QueueEventChannel.h"
#include "TransferCore/Queue/QueueProgress.h"
#include "TransferCore/Queue/QueueTasks.h"
#include "TransferCore/Queue/RetryPolicy.h"
#include "TransferCore/Queue/RetryWakeUps.h"
#include "TransferCore/Queue/SlotHandOns.h"
#include "TransferCore/Queue/TransferScheduler.h"
#include "TransferCore/SerialQueue.h"
#include "TransferCore/Stores/StateStore.h"
#include "TransferCore/TransferJob.h"

#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace corvane {

class TransferQueue {
public:
    // Whether an item that meets an existing target under the policy `ask` puts a question on the event
    // stream, or simply needs attention.
    enum class ConflictQuestions {
        notAsked, // every such conflict leaves its item needing attention
        asked,
    };
    // Whether a network is available now. Called on an item's thread when its run has failed.
    using NetworkProbe = std::function<bool()>;
    // Builds the queue's executor over the store it is given, which is the queue's store as the executor
    // must see it (see PauseGuardedStore), and the sink through which the runs' progress reaches the queue.
    using ExecutorFactory = std::function<TransferExecutor(std::shared_ptr<StateStore> store,
                                                           std::shared_ptr<EventSink> progress)>;

    // The three counts of one job, by the states of its items.
    struct Tally {
        std::int64_t unsettled = 0;   // every state but completed, paused, needsAttention, failed, cancelled
        std::int64_t needingUser = 0; // paused, needsAttention, failed
        std::int64_t runnable = 0;    // queued, retryScheduled
        friend bool operator==(const Tally &, const Tally &) = default;
    };

    // Builds a queue with its own scheduler and starts its owner, event and retry threads. `clock` times
    // the retry delays.
    static std::unique_ptr<TransferQueue>
    create(std::shared_ptr<TransferScheduler> scheduler, const ExecutorFactory &makeExecutor,
           std::shared_ptr<StateStore> store, RetryPolicy retryPolicy, ConflictQuestions conflicts,
           NetworkProbe isNetworkAvailable,
           std::shared_ptr<const ContinuousClock> clock = BootClock::shared(), EntryPaging paging = {});

    // Closes the queue: stops every run (each records its item as paused, not cancelled, so the next launch
    // resumes it as an interrupted run), drops open questions unanswered, waits for the runs to end, then
    // delivers the events already handed over and no more. Returns as soon as the runs have noticed the
    // stop; an open question holds nothing up. Must not be called from a listener of this queue.
    ~TransferQueue();

    TransferQueue(const TransferQueue &) = delete;
    TransferQueue &operator=(const TransferQueue &) = delete;

    // Adds a listener for the queue's events, delivered one at a time and in order on the event thread.
    // Any thread.
    [[nodiscard]] ListenerToken subscribe(QueueEventChannel::Listener listener);

    // --- Commands: each posts its step to the owner and returns at once; any thread ---

    // Stores the job, then all items in one transaction, then registers them: an item already known is
    // passed over; one cut off while removing a file is stored and registered as needsAttention. Nothing is
    // published and nothing starts until resumeJob. The future is ready once the job is registered, or holds
    // the store's error (memory then holds nothing the store lacks).
    std::future<void> enqueue(TransferJob job, std::vector<TransferItem> items);
    // As enqueue, with the items given a chunk at a time by `chunks` (called on the owner until it gives
    // none), so that neither the caller nor the queue holds every item at once. Still one transaction.
    std::future<void> enqueueInChunks(TransferJob job, StateStore::ItemChunks chunks);

    // One job of enqueueJobs, its items given a chunk at a time as to enqueueInChunks.
    struct NewJob {
        TransferJob job;
        StateStore::ItemChunks chunks;
    };
    // Whether enqueueJobs starts the jobs it stored.
    enum class StartJobs { no, yes };
    // The enqueue told on the event stream, for a caller that must not wait: stores each job in order as
    // enqueueInChunks does; once a job's items are committed, publishes its new entries (EntriesAdded, a
    // slice at a time, in order). When a job cannot be stored, cancels the jobs stored before it and tries
    // none after it; else starts them all (as resumeJob) when asked. Then publishes the end (Enqueued),
    // before any change the start makes. Returns at once; any thread.
    void enqueueJobs(std::vector<NewJob> jobs, StartJobs start);
    // The new entries of one job that enqueueJobs keeps whole for publishing (a longer job is told without
    // them, EntriesAdded::tooManyToTell), and the most published in one EntriesAdded.
    static constexpr std::size_t addedHeldMost = 4096;
    static constexpr std::size_t addedPerEvent = 1024;

    // Keeps the pass from admitting the job's items, stops its running items (their entries become paused;
    // their slots stay held until their runs end) and sets the job paused.
    void pauseJob(const Uuid &jobID);
    // pauseJob for every job that is neither settled (completed, failed, cancelled, needsAttention) nor
    // paused already; the machine is about to sleep.
    void pauseAll();
    // Lets the job be admitted again, requeues its cut-off items from what the store holds, and pumps it.
    void resumeJob(const Uuid &jobID);
    // Puts the job's paused and cut-off entries (preparing to finalizing, waitingForNetwork) back to queued
    // with their stored items; running items are left alone.
    void requeueJobItems(const Uuid &jobID);
    // Stops the job for good: running entries become cancelling, then every unfinished entry cancelled; the
    // job is set cancelled; then the partial files of the entries that may have written one are removed.
    // Until the last of them is (the runs that were stopped ended, the removals done), the store keeps the
    // job cancelling: a process that ends before then leaves the job to the next launch, whose enqueue of it
    // finishes the cancel (finishCutOffCancel).
    void cancelJob(const Uuid &jobID);
    // Requeues the job's needsAttention and failed entries (a needsAttention one from byte 0, without its
    // snapshot unless it is a removal) and pumps the job.
    void retryJob(const Uuid &jobID);
    // The item waits for the network ("waiting for a network"); nothing else happens.
    void markWaitingForNetwork(const Uuid &itemID);
    // Every entry waiting for the network becomes queued; every such job that is not paused is pumped.
    void networkBecameAvailable();
    // One admission pass over the job (see TransferQueuePump.cpp).
    void pump(const Uuid &jobID);
    // Settles the open question `questionID` (see queueevent::ConflictQuestion). No decision leaves the
    // item needing attention. An id that is not open (answered already, or dropped) changes nothing.
    void answerConflict(std::uint64_t questionID, std::optional<ConflictDecision> decision);

    // --- Readers: each waits for the steps posted before it; never for the GUI thread, which follows the
    // event stream instead ---

    std::vector<QueueEntry> orderedEntries() const;
    // At most `count` entries from position `first` of orderedEntries: a long queue read a page at a time,
    // so that no reader holds a copy of every entry. Entries only ever join at the end.
    std::vector<QueueEntry> orderedEntries(std::size_t first, std::size_t count) const;
    std::optional<QueueEntry> entry(const Uuid &itemID) const;
    // The job as the queue knows it now (its state is the one last set), or none.
    std::optional<TransferJob> job(const Uuid &jobID) const;
    std::optional<Tally> tally(const Uuid &jobID) const;
    // The questions open now, in the order they were asked.
    std::vector<queueevent::ConflictQuestion> openQuestions() const;
    // How many items run now: started, and their runs not yet handed back (a stopped run still writing its
    // last bytes counts).
    std::size_t runningCount() const;

    // Calls `then` on the event thread once the steps posted before it have run and every event handed over
    // until then has been passed to the listeners: a listener that re-posts the events to another thread
    // has posted them all. Any thread.
    void afterEvents(std::function<void()> then);

    // --- Counters of illegal state changes and of failures the queue went on after ---

    std::int64_t illegalTransitionCount() const;
    // Keyed "<from>-><to>" by the states' stored names.
    std::map<std::string, std::int64_t> illegalTransitionsByEdge() const;
    // Store calls the queue went on after as the rules allow (a best-effort write, an unreadable list of
    // items), and steps that failed; each is also written to the system log.
    std::int64_t ignoredFailureCount() const;

private:
    struct Running {
        std::stop_source stop;
        Uuid jobID;
        // Offered to the slot the job's next run frees (SlotHandOns), and not known to have started yet: its
        // entry is unchanged until the owner hears that it started.
        bool offered = false;
        // Its data is written: its thread has handed its slot on already, and takes no offer any more.
        bool dataWritten = false;
        // The others of its run of several files, in order: they run in its slot, with its stop source, and
        // start when it starts. None for a run of one item, and for those others themselves.
        std::vector<Uuid> followers;
    };

    // What became of a run's slot once its data was written (see handOnSlot).
    struct HandOn {
        bool finishing = false;          // the slot moved to finishing
        std::optional<Uuid> started;     // the offered run that took it
        std::optional<Uuid> notAdmitted; // the offered run taken but refused by the scheduler
    };

    using Change = std::function<void(QueueEntry &)>;

    TransferQueue(std::shared_ptr<TransferScheduler> scheduler, std::shared_ptr<PauseGuardedStore> store,
                  RetryPolicy retryPolicy, ConflictQuestions conflicts, NetworkProbe isNetworkAvailable,
                  std::shared_ptr<const ContinuousClock> clock, TransferExecutor executor,
                  std::shared_ptr<QueueProgress> progress, EntryPaging paging);

    // Runs `step` on the owner, after every step posted before it. A step that throws is counted and logged,
    // never passed on (nobody waits for it). Any thread.
    void post(std::function<void()> step) const;
    // Runs `read` on the owner and waits for its result. Not from the owner itself.
    template <typename Reader> auto read(Reader reader) const
    {
        return owner_.submit(std::move(reader)).get();
    }
    // Counts a failure the queue goes on after, and writes it to the system log. Owner only.
    void noteIgnoredFailure(const std::string &message);
    // What a wait for a service calls back through: the queue while it lives, none once it closes.
    struct Lifeline {
        std::mutex lock;
        TransferQueue *queue = nullptr;
    };

    // Everything below runs on the owner.

    // The entries one enqueue registered, for publishing once they are committed: whole while there are few,
    // else only that there were too many (see publishAdded).
    struct AddedEntries {
        std::vector<QueueEntry> held;
        bool overflowed = false; // too many to hold: `held` is dropped
    };
    void enqueueNow(const TransferJob &job, const StateStore::ItemChunks &chunks,
                    AddedEntries *added = nullptr);
    // Publishes the entries `added` holds, or that there were too many to hold.
    void publishAdded(const Uuid &jobID, AddedEntries added);
    // Registers one item just stored, unless an entry of it is known already (then false). A removal that was
    // cut off is registered as needsAttention and its id added to `cutOff`, for the store to be told. The
    // entry is kept in `added`, when given.
    bool registerStored(const TransferJob &job, const TransferItem &given, std::vector<Uuid> &cutOff,
                        AddedEntries *added);
    // Forgets the job's items registered last (`added`, in order), whose store write failed.
    void forgetRegistered(const Uuid &jobID, const std::vector<Uuid> &added);
    void pauseJobNow(const Uuid &jobID);
    void resumeJobNow(const Uuid &jobID);
    void cancelJobNow(const Uuid &jobID);
    // A job enqueued as the store keeps a cancel that was cut off (cancelling): its unfinished entries become
    // cancelled and the partial files of every stored item of it but the completed ones are removed, as the
    // cancel would have.
    void finishCutOffCancel(const Uuid &jobID);
    // Stores the job cancelled once its cancel's clean-up is over: no run of it left, no removal under way,
    // and every partial file seen gone (else the job stays stored cancelling, for the next launch).
    void finishCancelIfClean(const Uuid &jobID);
    // One removal of the job's cancel ended; `cleaned`: its partial files are known to be gone. A `deferred`
    // one keeps the cancel open: its wait ends it (removePartialsWhenReady), once for each of its jobs.
    void cancelRemovalEnded(const Uuid &jobID, bool cleaned, bool deferred);
    void closeNow();

    // The job's stored items by id (the first of a repeated id), or none when the store fails.
    std::unordered_map<Uuid, TransferItem> storedItems(const Uuid &jobID);
    // A store write whose failure the queue ignores.
    void storeItemState(const Uuid &itemID, TransferState state);
    // Best effort, as storeItemState: a failed item or one that needs attention, with why.
    void storeWaitingReason(const Uuid &itemID, TransferState state, const std::string &reason);

    // Removes the leftover partial files of `items` on a thread of their own, then, back on the owner, tells
    // the entries of the items whose partial files it removed again (unchanged) and runs `then` (when given).
    // A destination whose connect is under way (a stop tore its connection down, and the new connect may ask
    // the person) holds no thread: the files not removed yet are removed once that connect has made the
    // service, and stay when it fails.
    void removePartials(std::vector<TransferItem> items, std::function<void()> then);
    // Any thread: has removePartials(items) run on the owner once `notReady`'s wait has ended well.
    void removePartialsWhenReady(const ServiceNotReady &notReady, std::vector<TransferItem> items) const;

    // Starts an admitted item, at `position` of its job's items, with the job's next items that may run
    // with it (joinRun): entries transferring, a thread for the run, the items in `running`. False (with the
    // entries untouched and nothing running) when no thread could be started.
    bool startItem(const Uuid &itemID, const Uuid &jobID, std::size_t position, const Location &side);
    // The items that follow `position` of the job's items and may run with the item there, in order, each
    // admitted along by the scheduler; none when that item may not run with others (SeveralFiles.h).
    // `side` is where the scheduler counts the job's runs.
    std::vector<Uuid> joinRun(const Uuid &jobID, std::size_t position, const Location &side);
    // Registers the run of `itemID` and `followers` in `running`, sharing `stop`.
    void registerRun(const Uuid &itemID, std::vector<Uuid> followers, const Uuid &jobID,
                     const std::stop_source &stop, bool offered);
    // The items running with `itemID` (Running::followers), when it is running.
    std::vector<Uuid> followersOf(const Uuid &itemID) const;
    // Forgets the items running with `itemID`, whose run never started, and gives back their admissions.
    void dropFollowers(const Uuid &itemID);
    // The work of one run on its thread: the executor over the item and its followers, then the outcomes
    // posted to runItem (the followers' first, the first item's last: the slot is its).
    std::function<void(std::stop_token)> runOf(const Uuid &itemID, const std::vector<Uuid> &followers,
                                               const Uuid &jobID);
    // The conflict policy an item's run goes by: the answer given for the item, else the one given for the
    // rest of its job, else the job's own.
    ConflictPolicy policyFor(const Uuid &itemID, const Uuid &jobID) const;
    // Whether the pass may ask the scheduler for the entry now: runnable, neither running, offered nor
    // parked, and past its retry instant.
    bool mayStart(const QueueEntry &entry) const;
    // The position of the job's first runnable item in `items` (its list), from its pump cursor on, which it
    // moves there.
    std::size_t firstRunnable(const Uuid &jobID, std::span<const QueueOrder::Index> items);
    // Offers the job's next item that may start to the slot the job's next run frees (SlotHandOns), unless
    // the job is paused, the queue closing, an item of the job is offered already, or none of the job's runs
    // is still writing its data (a pass then admits instead).
    void offerNext(const Uuid &jobID);
    // Takes back the job's offer, unless a run took it; true when taken back.
    bool takeBackOffer(const Uuid &jobID);
    // takeBackOffer for the given job, or every job when none is given.
    void takeBackOffers(const std::optional<Uuid> &jobID);
    void requeueJobItemsNow(const Uuid &jobID);
    void pumpNow(const Uuid &jobID);
    void pumpOtherJobs(const Uuid &jobID);
    // Shows one run's progress, when the item still runs.
    void showProgress(const transferevent::Progress &progress);
    // The run's thread, once its data is written: moves its slot to finishing and starts the job's offered
    // run there and then, then tells the owner (dataWritten). Any thread.
    void handOnSlot(const Uuid &itemID, const Uuid &jobID);
    void dataWritten(const Uuid &itemID, const HandOn &handOn);

    // Whether the network was there when `outcome` came: asked only of a failure (without a probe the
    // network counts as there). Any of the queue's threads.
    NetworkAvailability networkAfter(const TransferOutcome &outcome) const;
    // The end of a run, on the owner: runItem for each of its items (the first item last: the slot is its),
    // then one pumpAfterRun when any of them asked for one.
    void runEnded(std::span<const TransferExecutor::SeveralItem> items,
                  std::span<const TransferOutcome> outcomes, std::span<const NetworkAvailability> networks,
                  const Uuid &jobID);
    // The end of one item's run (see TransferQueueRun.cpp).
    void runItem(const Uuid &itemID, const TransferOutcome &outcome, const Uuid &jobID,
                 NetworkAvailability network, ConflictPolicy ranWith);
    // What the run's outcome makes of its item, then the passes that follow.
    void settleRun(const Uuid &itemID, const TransferOutcome &outcome, const Uuid &jobID,
                   NetworkAvailability network, ConflictPolicy ranWith);
    // Parks the item until the service its run waits for is ready (serviceReady).
    void parkForService(const Uuid &itemID, const TransferOutcome &outcome, const Uuid &jobID);
    // The service a parked item waited for is ready, or its making ended with `failure`.
    void serviceReady(const Uuid &itemID, const Uuid &jobID, const std::exception_ptr &failure);
    // Whether an item parked for a service still waits: then no item is admitted (the route's items all
    // need that service).
    bool waitsForService() const;
    // What follows every run's end: a pass over the job, then over the others. While runEnded settles a
    // run's items, only noted, for runEnded to pump once.
    void pumpAfterRun(const Uuid &jobID);
    void handleFailure(const Uuid &itemID, const TransferOutcome &outcome, const Uuid &jobID,
                       NetworkAvailability network);
    // After the item failed for want of space: removes its partial file (keeping it keeps the disk full) and
    // pauses every job of the route that writes and runs, so that they wait for room rather than each
    // filling the disk again; their stopped items say why (`reason`). A retry of a job held so resumes it.
    void holdForSpace(const Uuid &itemID, const Uuid &jobID, const std::string &reason);
    // An item of a job held for space that would have been retried: paused with its job, saying why.
    void waitForRoom(const Uuid &itemID, const std::string &reason);
    // `ranWith`: the policy the run that met the conflict went by.
    void handleConflict(const Uuid &itemID, const TransferOutcome &outcome, const Uuid &jobID,
                        ConflictPolicy ranWith);
    void settleQuestion(const queueevent::ConflictQuestion &question,
                        const std::optional<ConflictDecision> &decision);
    // Whether the clean-up of a cancelled item stores `cancelled` for it.
    enum class RecordCancelled { no, yes };
    // Reads the job's stored items, stores `cancelled` when asked, and removes the leftover partial file of
    // the stored item (else the entry's), then pumps as after a run.
    void removePartialOfCancelled(const Uuid &itemID, const Uuid &jobID, RecordCancelled record);
    void pausedHandBack(const Uuid &itemID, const Uuid &jobID);

    // --- Entry changes, tallies and job settlement (TransferQueueEntries.cpp) ---

    // Applies `change` to the item's entry: checks the state change, moves the tallies, rewinds the job's
    // pump cursor when the entry becomes runnable, and publishes the entry. Nothing for an unknown item.
    void updateEntry(const Uuid &itemID, const Change &change);
    // The job's stored items among `itemIDs`, in the job's order; none when the store fails.
    std::vector<TransferItem> storedItemPage(const Uuid &jobID, std::span<const Uuid> itemIDs);
    // Makes the entries no step holds small again, once many are whole (after each step).
    void trimEntries();
    void adjustTally(const Uuid &jobID, TransferState state, std::int64_t delta);
    void checkTransition(TransferState from, TransferState to);
    // Sets, stores and publishes a job's new state.
    void setJobState(const Uuid &jobID, TransferState state);
    // Settles the job as completed or needsAttention when nothing of it is unsettled or running.
    void itemTaskFinished(const Uuid &jobID);
    bool jobHasRunningItem(const Uuid &jobID) const;

    std::shared_ptr<TransferScheduler> scheduler_;
    std::shared_ptr<PauseGuardedStore> store_;
    RetryPolicy retryPolicy_;
    ConflictQuestions conflicts_;
    NetworkProbe isNetworkAvailable_;
    std::shared_ptr<const ContinuousClock> clock_;
    TransferExecutor executor_;
    std::shared_ptr<QueueProgress> progress_;

    bool closing_ = false;
    // Whether runEnded is settling a run's items, and whether one of them asked for pumpAfterRun meanwhile.
    enum class HeldPump { none, holding, asked };
    HeldPump heldPump_ = HeldPump::none;
    std::unordered_map<Uuid, ConflictPolicy> jobPolicyOverride_;
    std::unordered_map<Uuid, ConflictPolicy> itemPolicyOverride_;
    std::unordered_set<Uuid> awaitingAnswer_;
    std::unordered_set<Uuid> parkedForAnswer_;
    std::unordered_set<Uuid> parkedForService_;
    // Items that ran without completing: their later runs look at both sides again (ListingTrust.h).
    std::unordered_set<Uuid> ranUnfinished_;
    std::shared_ptr<Lifeline> lifeline_ = std::make_shared<Lifeline>();
    std::map<std::uint64_t, queueevent::ConflictQuestion> questions_; // open ones, by id
    std::uint64_t nextQuestionID_ = 1;
    // In enqueue order, each job's too; whole where used lately, else small with the item read back from
    // the store (see QueueEntries.h).
    QueueEntries entries_;
    std::unordered_map<Uuid, std::size_t> pumpCursor_; // a position in the job's items
    std::unordered_map<Uuid, Tally> tallies_;
    std::unordered_map<Uuid, TransferJob> jobs_;
    std::vector<Uuid> jobOrder_; // jobs in the order they were first enqueued
    std::unordered_map<Uuid, Running> running_;
    std::unordered_set<Uuid> pausedJobs_;
    // Cancelled jobs stored cancelling while their partial files are removed.
    struct CancelCleanUp {
        int removals = 0;       // under way
        bool allCleaned = true; // every partial file of the ended ones seen gone
    };
    std::unordered_map<Uuid, CancelCleanUp> cancelCleanUps_;
    std::unordered_map<Uuid, std::string> heldForSpace_; // paused by holdForSpace (with why), not by the user
    std::unordered_map<Uuid, ContinuousClock::Instant> retryNotBefore_;
    std::int64_t illegalTransitionCount_ = 0;
    std::map<std::string, std::int64_t> illegalTransitionsByEdge_;
    std::int64_t ignoredFailureCount_ = 0;

    // Declared last: destroyed first, so that no thread outlives the state above. The owner goes first of
    // all (it drains the steps still posted), then the event channel delivers what it was handed.
    QueueEventChannel events_;
    QueueTasks tasks_;
    SlotHandOns handOns_;
    // Pumps a job when an item's retry delay has passed; owner only, and ended there by the close.
    std::unique_ptr<RetryWakeUps> wakeUps_;
    mutable SerialQueue owner_{"app.corvane.queue"};
};

} // namespace corvane
