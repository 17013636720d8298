#pragma once

// The application's one owner of transfer queues, and the list model of their items.
//
// One queue per route (a source side and a destination side, each this machine or one saved server). A side
// is keyed by its side key (TransferCore/SideKey.h); a route by the source key, ">" and the destination key.
// The first queue, this machine to this machine, exists from construction on; the others are made on first
// use and kept for the life of the model.
//
// Threads: the model lives on the GUI thread and is only used there. Queue commands return at once; storing
// a job is its queue's owner's, told back on the queue's event stream; what else blocks (reading a queue's
// entries) runs through runInBackground and comes back as a value.
// Each queue's event stream is re-posted to the GUI thread in the order the queue emitted it; events still
// under way when the model is destroyed are dropped.
//
// Rows: one per transfer item, in one list keyed by item id, each queue's rows together (a segment, in the
// order the queues were made). An event changes its one row in place and emits dataChanged with the roles
// whose values changed (an equal value is silent). New rows come from the queue's EntriesAdded events,
// inserted at the end of their queue's segment (QueueAdded.cpp); nothing re-reads the queues for them, but
// for a job too long for its queue to tell whole, whose rows a refresh reads a page at a time. Only
// refreshRows replaces the list; rows it finds again keep their values (events keep them current). While a
// refresh lays the rows out, the rows an event adds are left to a refresh asked after it (the fallback: its
// read comes after them), and entries of items that have no row yet are kept aside and applied when a
// refresh makes their rows. The rows a refresh appends
// (the usual case: new jobs come last) are added a thousand per turn of the event loop, so that a job of
// many files never holds the GUI thread for long; the refresh reads every row's slot on the background
// helper, and those slots become the model's list without a copy (QueueSlots.h), so that a long queue's rows
// are not held twice.
//
// A window on the rows (QueueWindow.cpp): the model keeps of every row only its id, state and bytes (a
// QueueSlot: what the sections, the counts and the progress read), and whole (with paths, job, detail) only
// the rows of the pages read lately (`pagesKept` pages of `pageSize` rows: a queue of up to 4,096 rows is
// whole) and the rows the events told of lately (`rowsToldKept`, and every row under way). A row asked for
// that is not whole (rowAt, data) has its page read from the queues on the background helper; the page's
// rows then change (dataChanged with the roles a page brings). A page read before the rows were laid out
// anew is dropped.
//
// Conflict questions arrive on a queue's event stream; the model asks them through the InteractionCenter
// and answers with the queue's answerConflict. A center that is gone, or a cancelled question, answers no
// decision. No item thread waits for the GUI. A guarded copy (one whose target carries a TargetExpectation)
// is never asked about: its job runs under `ask`, and the model answers `replace` itself when the file found
// is the one expected, else no decision, so the item needs attention and nothing is overwritten. The other
// copies of such a job are answered with the job's own policy.
//
// New work comes in through enqueueTransfer (a copy or move between the panes) and enqueuePlan (a
// synchronisation plan), which read the sources, plan folders and make the destination folders on the
// background helper, then store and start the jobs; restoreJobs puts the store's unfinished jobs back into
// their queues without starting them.

#include "Corvane/Queue/QueueCounts.h"
#include "Corvane/Queue/QueueSlots.h"
#include "Corvane/Queue/RestoreNotice.h"
#include "Corvane/Threads/Background.h"
#include "TransferCore/Endpoint.h"
#include "TransferCore/Execution/ExpectedTargets.h"
#include "TransferCore/FileServiceProvider.h"
#include "TransferCore/IdPositions.h"
#include "TransferCore/Location.h"
#include "TransferCore/Place.h"
#include "TransferCore/Queue/TargetExpectation.h"
#include "TransferCore/Queue/TransferQueue.h"
#include "TransferCore/TransferError.h"
#include "TransferCore/TransferJob.h"
#include "TransferCore/Uuid.h"

#include <QAbstractListModel>
#include <QPointer>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace corvane {

class FolderDates;
class InteractionCenter;
class StateStore;

// One side of a route: the provider that serves its files and the place where they are, this machine or a
// saved server (its path empty). The jobs of the route record the place.
struct QueueSide {
    std::shared_ptr<FileServiceProvider> provider;
    Place place;
    // Keys the side's route in place of the place's side key: the inside of an archive is read on this
    // machine, but on a route of its own per archive.
    std::optional<Uuid> ownRoute = std::nullopt;

    // This machine's disk.
    static QueueSide thisMachine();

    // The side key: the own route's identity, else the place's (the profile id, or "local").
    std::string key() const { return ownRoute ? ownRoute->toString() : place.key(); }
};

// What every job of one enqueue shares: the route's two sides, which the jobs record as their places, and
// the job's fields that the caller decides.
struct JobTerms {
    QueueSide source;
    QueueSide destination;
    std::string destinationRoot;
    ConflictPolicy conflictPolicy = ConflictPolicy::ask;
};

// A copy or move between the panes: `sources` (files or folders on the source side) go into the
// destination root. `expectation` guards the target of a transfer of one file (not of a folder).
struct TransferRequest {
    std::vector<std::string> sources;
    TransferOperation operation = TransferOperation::copy;
    JobTerms terms;
    TargetExpectation expectation;
};

// The lines of a synchronisation plan, worked out file by file by the caller.
struct PlanCopy {
    std::string source; // on the source side
    std::string target; // on the destination side
    std::optional<std::int64_t> bytes;
    TargetExpectation expectation;
};
struct PlanRemoval {
    std::string path;                       // on the destination side
    std::optional<SourceSnapshot> snapshot; // the file when the plan was made; the removal checks it
    std::optional<std::int64_t> bytes;
};
struct QueuePlan {
    std::vector<PlanCopy> files;
    std::vector<PlanRemoval> removals;
    std::vector<std::string> directories; // to create on the destination side
    JobTerms terms;                       // the removal job's policy is always skip
};

// What the model shows of one transfer item.
struct QueueRow {
    Uuid id;
    std::string sourcePath;
    std::string targetPath;
    Uuid jobID;
    TransferOperation operation = TransferOperation::copy;
    TransferState state = TransferState::queued;
    std::int64_t bytesConfirmed = 0;
    std::optional<std::int64_t> totalBytes;
    VerificationLevel verification = VerificationLevel::unverified;
    std::optional<std::string> detail;
    std::int64_t attempts = 0; // runs counted against the retry policy in this process (none restored)

    // The row of a queue's entry.
    static QueueRow of(const QueueEntry &entry);

    // bytesConfirmed over totalBytes, at most 1; none without a total of at least one byte.
    std::optional<double> fraction() const;
    // The state in a few lower-case words ("transferring", "size checked"), in the user's language; a
    // finished copy or move says how far it was verified (QueueRowText.cpp).
    QString stateText() const;
    // A copy or move whose bytes have all been sent but whose file the destination has not confirmed yet
    // (verifying or finalizing); never a removal.
    bool isAwaitingConfirmation() const;
    // A copy the person chose not to make because a file of its name was there (a conflict answered
    // Skip, or a job run with that policy): the queue ends it cancelled, with its skip marker as detail.
    bool wasSkipped() const;

    friend bool operator==(const QueueRow &, const QueueRow &) = default;
};

class QueueModel final : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        idRole = Qt::UserRole + 1,
        sourcePathRole,
        targetPathRole,
        jobIDRole,
        operationRole,
        stateRole,
        bytesConfirmedRole,
        totalBytesRole,
        verificationRole,
        detailRole,
        fractionRole,
    };

    // Told about every item that reaches an end state: source path, target path, operation.
    // Told of a finished item: its job, its source and target paths, its operation.
    using ItemFinished =
        std::function<void(const Uuid &, const std::string &, const std::string &, TransferOperation)>;
    using NetworkProbe = TransferQueue::NetworkProbe;

    // Makes the first queue (this machine to this machine). `isNetworkAvailable` is called from the queues'
    // threads.
    QueueModel(std::shared_ptr<StateStore> store, InteractionCenter *interactions,
               NetworkProbe isNetworkAvailable, QObject *parent = nullptr);
    // Stops listening to the queues first, so that no event reaches a model being destroyed, then closes
    // the queues.
    ~QueueModel() override;

    // What every queue's scheduler lets run at once: the scheduler's own limits (4 transfers, 2 transfers
    // and 2 listings per server).
    static constexpr SchedulerLimits schedulerLimits{};

    static std::string routeKey(const QueueSide &source, const QueueSide &destination);

    // The route's queue, made on first use over these two sides' providers; a queue that exists keeps the
    // providers it was made with.
    TransferQueue &routeQueue(const QueueSide &source, const QueueSide &destination);
    // Every queue, in the order they were made.
    std::vector<TransferQueue *> queues() const;
    // The endpoint key of the queue's destination side; empty for a queue the model does not own.
    std::string destinationKey(const TransferQueue &queue) const;
    // The side keys of the route of the job's queue (source, destination); none for a job no queue holds.
    std::optional<std::pair<std::string, std::string>> sidesOfJob(const Uuid &jobID) const;

    // Has `queue` store the jobs in order and start them when asked (TransferQueue::enqueueJobs): one
    // command, and the rows and the end come back on the queue's event stream. `done` gets the end once the
    // rows of the jobs stored are in place. Not delivered once the model is gone.
    void enqueueJobs(std::vector<TransferQueue::NewJob> jobs, TransferQueue &queue,
                     TransferQueue::StartJobs start, std::function<void(const queueevent::Enqueued &)> done);
    // The end of an enqueue as a background call's outcome would be: success, or the store's error.
    static Outcome<void> outcomeOf(const queueevent::Enqueued &end);
    // Has `queue` store the job and its items (which starts nothing); `done` gets the store's error, or
    // success once the job is known to the model and its rows are in place. Not delivered once the model is
    // gone.
    void enqueueJob(TransferJob job, std::vector<TransferItem> items, TransferQueue &queue,
                    std::function<void(const Outcome<void> &)> done = {});
    // As enqueueJob, the items given a chunk at a time on the queue's owner (TransferQueue::enqueueInChunks).
    void enqueueJobInChunks(TransferJob job, StateStore::ItemChunks chunks, TransferQueue &queue,
                            std::function<void(const Outcome<void> &)> done = {});
    // Rebuilds the rows from every queue's entries (read in the background); `done` runs after the rows
    // are assigned. A later refresh takes over the rows an earlier one has still to append, and its waiters.
    void refreshRows(std::function<void()> done = {});

    // Examines the sources, plans folders, makes the destination folders, stores the job and starts it;
    // `done` gets the new job's id, or none when nothing was enqueued (the notice says why, when there is
    // something to say).
    void enqueueTransfer(TransferRequest request, std::function<void(std::optional<Uuid>)> done = {});
    // Makes the plan's folders, stores the removal job and the copy job (both before either starts), then
    // starts them; `done` gets their ids, removal job first, or nothing when storing failed. When the copy
    // job cannot be stored, the removal job is cancelled, so that no removal ever runs without its copies.
    void enqueuePlan(QueuePlan plan, std::function<void(std::vector<Uuid>)> done = {});
    // Calls `done` on the GUI thread, from the event loop, once every job has settled (completed, paused,
    // needsAttention, failed or cancelled). A job's state is its last event's, else what its queue holds; a
    // job that no queue holds counts as settled. Dropped when `receiver` is destroyed first.
    void waitForJobs(std::vector<Uuid> jobIDs, QObject *receiver, std::function<void()> done);
    // The state each job settled in, by id.
    using SettledStates = std::unordered_map<Uuid, TransferState>;
    // Whether a paused job counts as settled, or is waited for until it is resumed and settles otherwise (for
    // a caller that must not report "not sent" of a job that a resume may still send).
    enum class PausedJobs { settled, waitedFor };
    // As waitForJobs; `done` also gets the state each job settled in.
    void waitForJobStates(std::vector<Uuid> jobIDs, QObject *receiver,
                          std::function<void(const SettledStates &)> done,
                          PausedJobs paused = PausedJobs::settled);
    // Whether every job of `jobIDs` settled completed (true for none).
    static bool allCompleted(const SettledStates &states);
    // Calls `done` on the GUI thread once the model has applied every event that its queues handed over
    // before the commands given so far had run. Dropped when the model is destroyed first.
    void afterEventsApplied(std::function<void()> done);

    // Gives the two sides of a restored job that involves a server or reads inside an archive, or none to
    // leave the job alone.
    using RestoredSides = std::function<std::optional<std::pair<QueueSide, QueueSide>>(const TransferJob &)>;
    void setProvidersForRestoredJob(RestoredSides hook) { providersForRestoredJob_ = std::move(hook); }
    // Reconciles interrupted operations, puts every unfinished job that no queue holds into the queue of its
    // route without starting it, and the finished jobs the store keeps (the history) as they ended, refreshes
    // the rows and tells what it found of unfinished work in the notice (RestoreNotice.h), which follows the
    // jobs until none waits and nothing else is left to tell; `done` follows.
    void restoreJobs(std::function<void()> done = {});
    // Deletes the finished jobs created more than `days` days before `now`, off the GUI thread; a negative
    // count does nothing. Failures are ignored. `done` follows.
    void pruneHistory(std::int64_t days, Date now, std::function<void()> done = {});

    static constexpr std::size_t pageSize = 256;
    static constexpr std::size_t pagesKept = 16;
    static constexpr std::size_t rowsToldKept = 1024;

    // The rows whole in memory, in row order (every row of a short queue; see the top of this file).
    std::vector<QueueRow> rows() const;
    // The row whole, or null when it is not in memory (or unknown).
    const QueueRow *row(const Uuid &id) const;
    // The row at `index` whole; null when it is not in memory (its page is then read, see the top of this
    // file) or out of range.
    const QueueRow *rowAt(int index) const;
    // The row at `index` whole, or null when it is not in memory (nothing is read) or out of range.
    const QueueRow *wholeRowAt(int index) const;
    // The id and the state of the row at `index`, whole or not; none out of range.
    std::optional<Uuid> idAt(int index) const;
    std::optional<TransferState> stateAt(int index) const;
    // What the model keeps of the row at `index`, whole or not: its id, state and bytes (no paths). Only in
    // range.
    QueueRow keptAt(int index) const;
    const std::unordered_map<Uuid, TransferState> &jobStates() const { return jobStates_; }
    const std::optional<QString> &notice() const { return notice_; }
    void setNotice(std::optional<QString> notice);
    void clearNotice() { setNotice(std::nullopt); }
    void setOnItemFinished(ItemFinished onItemFinished) { onItemFinished_ = std::move(onItemFinished); }

    // Rows that failed or need attention; rows under way (see QueueCounts.h). Kept per state change.
    std::int64_t attentionCount() const { return counts_.attention; }
    std::int64_t activeCount() const { return counts_.active; }
    const QueueCounts &counts() const { return counts_; }

    // --- Readers of every row (QueueReaders.cpp). The model need not hold every row whole, so those that
    // need paths read the queues' entries a page at a time on the background helper and keep what the model
    // says of each row now (its state, bytes, verification, detail); the entries of items that have no row
    // are left out. `done` runs on the GUI thread, not once `receiver` is gone. ---

    // The unfinished rows (not removals) of queues whose destination is `destinationKey`, whose target lies
    // directly in `folder`, in row order. None without a destination key.
    void readArrivingRows(std::string folder, std::optional<std::string> destinationKey, QObject *receiver,
                          std::function<void(std::vector<QueueRow>)> done) const;
    // The paths on this machine that unfinished rows (not completed, failed or cancelled) still work on, in
    // row order: the source of a row whose route reads from this machine (a move removes it at the end) and
    // the target of one whose route writes to it. Ejecting a volume is refused while one of them lies on it.
    void readBusyLocalPaths(QObject *receiver,
                            std::function<void(Outcome<std::vector<std::string>>)> done) const;
    // Sets what the model knows now of the row `row` copies (state, bytes, verification, detail); false when
    // the model has no row of that id.
    bool bringUpToDate(QueueRow &row) const;
    // The number of rows in `state`.
    std::int64_t rowsIn(TransferState state) const;
    // Bytes confirmed over total bytes of the unfinished rows; none without such rows, when one has no size,
    // or when the total is below one byte. Sums saturate; the fraction is not clamped.
    std::optional<double> unfinishedProgress() const;

    // Each acts on every job that has a row, finished or not, through the queue that accepted it.
    void pauseAll();
    // pauseAll, then `paused` on the GUI thread once every job it paused has settled.
    void pauseAllAndWait(std::function<void()> paused);
    void resumeAll();
    void retryFailed();
    void cancelAll();
    // Every queue's items that wait for a network become runnable.
    void requeueWaitingForNetwork();

    // Applies one event of `queue`'s stream on the GUI thread, as each re-posted event does. Public so that
    // a benchmark can feed the model at the GUI thread's own pace.
    void handleEvent(TransferQueue *queue, const QueueEvent &event);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void noticeChanged();
    void jobStatesChanged();
    void countsChanged(const corvane::QueueCounts &counts);

private:
    // A queue as the readers of its entries see it.
    struct QueueRoute {
        std::shared_ptr<TransferQueue> queue;
        std::string sourceKey;
        std::string destinationKey;
        bool sourceIsLocal = false;
        bool targetIsLocal = false;
    };
    struct OwnedQueue : QueueRoute {
        ListenerToken listening;
    };

    // The expectation of one guarded item, kept while the item may still run (a failed one may be retried).
    struct Guard {
        Uuid itemID;
        TargetExpectation expectation;
    };
    using GuardKey = std::pair<std::string, std::string>; // destination key, target path
    struct Waiter;
    struct Restoring;

    void makeQueue(const std::string &routeKey, const QueueSide &source, const QueueSide &destination);
    // --- Rows from the queues' events (QueueAdded.cpp) ---
    // Whether a refresh is laying the rows out (reading, or appending what it read).
    bool laysOutRows() const;
    void addRows(TransferQueue *queue, const queueevent::EntriesAdded &added);
    // Inserts `rows` at `at` (at most the number of rows), keeping them whole where their pages are kept.
    void insertRows(std::size_t at, std::vector<QueueRow> rows);
    void enqueued(TransferQueue *queue, const queueevent::Enqueued &end);
    // Gives every queue that has no segment one, empty, after the others.
    void completeSegments();
    // Drops the pages used longest ago until pagesKept are left.
    void dropOldPages();
    // Takes the kept pages from the row `first` (a page's first) on out of the cache: their rows by index
    // from `first`, none where a page is not kept.
    std::vector<std::optional<QueueRow>> takePagesFrom(std::size_t first);
    void applyEntry(TransferQueue *queue, const QueueEntry &entry);
    // Keeps the expectations of `items` (those in `expectations`, by item id) and puts the job under `ask`
    // when one of them is guarded.
    void guardJob(TransferJob &job, const std::vector<TransferItem> &items,
                  const std::unordered_map<Uuid, TargetExpectation> &expectations,
                  const QueueSide &destination);
    void dropGuards(const TransferJob &job, const std::vector<TransferItem> &items,
                    const QueueSide &destination);
    // Whether the model answers `question` itself (a guarded job's item), and with which decision.
    bool answersItself(TransferQueue *queue, const queueevent::ConflictQuestion &question,
                       std::optional<ConflictDecision> &decision) const;
    // Stores both jobs of a plan (either may be absent), then starts them.
    void enqueuePlanJobs(std::optional<std::pair<TransferJob, std::vector<TransferItem>>> removals,
                         std::optional<std::pair<TransferJob, std::vector<TransferItem>>> copies,
                         std::unordered_map<Uuid, TargetExpectation> expectations, const JobTerms &terms,
                         std::function<void(std::vector<Uuid>)> done);
    void checkWaiters();
    std::optional<TransferState> knownJobState(const Uuid &jobID, const Waiter &waiter) const;
    void restoreNext(std::shared_ptr<Restoring> restoring);
    // Brings the restore's notice up to date with the jobs' states, while it is the notice shown.
    void followRestoreNotice();
    void askConflict(TransferQueue *queue, const queueevent::ConflictQuestion &question);
    void reportFinished(const QueueRow &row, TransferOperation operation);
    void changeRow(std::size_t index, const std::function<void(QueueRow &)> &change);
    static QueueSlot slotOf(const QueueRow &row);
    static void applySlot(QueueRow &row, const QueueSlot &slot);
    // Whole rows by page number.
    using WholePages = std::map<std::size_t, std::vector<QueueRow>>;
    // The queues in row order, with the number of rows of each.
    using Segments = std::vector<std::pair<std::shared_ptr<TransferQueue>, std::size_t>>;
    struct RefreshRead {
        QueueSlots rows;  // none shown yet
        WholePages whole; // the first pagesKept pages
        Segments segments;
    };
    void assignRows(RefreshRead read);
    // --- The window (QueueWindow.cpp) ---
    // The row of the item, or none.
    std::optional<std::size_t> rowOf(const Uuid &itemID) const;
    // Has rowByID_ find the row `index` of slots_ by its id.
    void placeRow(std::size_t index);
    // The id of each row, as rowByID_ reads them.
    auto rowIds() const
    {
        return [this](std::size_t index) -> const Uuid & { return slots_[index].id; };
    }
    QueueRow *wholeRow(std::size_t index) const;
    // Keeps the row as told by an event.
    void tell(QueueRow row);
    // Brings a whole row read from the queues up to what the model knows of it now.
    void settle(QueueRow &row, std::size_t index) const;
    void keepPages(WholePages pages);
    void askPage(std::size_t page) const;
    void pageRead(std::size_t page, std::uint64_t layout, std::vector<QueueRow> rows);
    void appendArrivingRows();
    void finishRefresh();
    void recount();
    // Stores the counts and tells of them when they differ.
    void setCounts(QueueCounts counts);
    std::vector<QueueRoute> routes() const;
    // Calls `visit` with every entry of `routes`, in row order, a page at a time; stops early once `stop` is
    // requested. Background only.
    static void visitEntries(const std::vector<QueueRoute> &routes, const std::stop_token &stop,
                             const std::function<void(const QueueRoute &, const QueueEntry &)> &visit);
    // Gives the jobs it acted on.
    std::vector<Uuid> forEachJob(void (TransferQueue::*command)(const Uuid &));

    std::shared_ptr<StateStore> store_;
    QPointer<InteractionCenter> interactions_;
    NetworkProbe isNetworkAvailable_;
    std::vector<OwnedQueue> queues_;
    std::unordered_map<std::string, std::size_t> queueForRoute_;
    std::unordered_map<Uuid, TransferQueue *> queueOfJob_;
    // Every row's slot; those of a refresh's rows still to append follow the rows shown.
    QueueSlots slots_;
    // The row of each id shown, through the ids in slots_ (no id held twice).
    IdPositions rowByID_;
    Segments segments_;
    // Advanced whenever rows change places; a page read under an earlier layout is dropped.
    std::uint64_t layout_ = 0;
    mutable WholePages pages_;
    // When each page of pages_ was last read from: the page used longest ago goes first, so that the pages of
    // the rows on screen stay, however far apart the sections take them.
    mutable std::map<std::size_t, std::uint64_t> pageUses_;
    mutable std::uint64_t pageClock_ = 0;
    mutable std::set<std::size_t> pagesAsked_;
    std::unordered_map<Uuid, QueueRow> told_;
    std::deque<Uuid> toldOrder_;
    std::unordered_map<Uuid, QueueEntry> unseen_;
    // Refreshes are numbered as they are asked for. The one shown is the newest whose read has ended; the
    // rows it has still to append are the slots held beyond those shown. A waiter is called once the rows of
    // its refresh, or of a later one, are all in place.
    std::uint64_t refreshesAsked_ = 0;
    std::uint64_t refreshShown_ = 0;
    std::vector<std::pair<std::uint64_t, std::function<void()>>> refreshWaiters_;
    // An event's rows were left to a refresh not asked yet: one is asked once the refresh under way ends.
    bool rowsMissed_ = false;
    // The callers of enqueueJobs, by the first of their jobs' ids.
    std::unordered_map<Uuid, std::function<void(const queueevent::Enqueued &)>> enqueueWaiters_;
    std::unordered_map<Uuid, TransferState> jobStates_;
    std::optional<QString> notice_;
    // What the last restore told, and its text as last shown, followed until nothing is left to tell.
    std::optional<RestoreNotice> restoreNotice_;
    std::optional<QString> shownRestoreNotice_;
    ItemFinished onItemFinished_;
    QueueCounts counts_;
    std::map<GuardKey, Guard> guards_;
    // The guarded items that replace a file they expect, told to the executors.
    std::shared_ptr<ExpectedTargets> expectedTargets_;
    std::unordered_map<Uuid, ConflictPolicy> policyOfGuardedJob_; // the policy a guarded job was given
    std::vector<std::shared_ptr<Waiter>> waiters_;
    RestoredSides providersForRestoredJob_;
    FolderDates *folderDates_; // a child
};

} // namespace corvane
