// How jobs and items enter a queue, how its entries, tallies and job states are kept, how illegal state
// changes are counted, and how its events reach listeners.

#include "tests/TransferCore/Queue/QueueTestSupport.h"

#include "TransferCore/Queue/IllegalTransitionLog.h"

#include <algorithm>

namespace corvane::test {
namespace {

using State = TransferState;
using Tally = TransferQueue::Tally;

// Drives the queue through its public calls and compares what it answers from memory, what the
// store was asked to write and what its listeners heard. Items go in through enqueue, whose result
// is waited for with get(), or through enqueueJobs, whose outcome arrives as an event. Events
// reach listeners on another thread, so a test waits for the event it expects before it reads the
// recorded list. Failures are injected through the store's before hook, which gets the name of
// each call and throws to refuse it. Two parameterised suites check tallies and job states from
// tables of item states.
class QueueEntriesTest : public QueueTest {
protected:
    // Starting here gives each test body a running queue; the parameterised fixtures below derive
    // from QueueTest directly and so call start() themselves.
    QueueEntriesTest() { start(); }

    // Reduces each entry to the file name of its target, so that order can be checked against the
    // short names given to newItem.
    std::vector<std::string> targetsInOrder() const
    {
        std::vector<std::string> targets;
        for (const QueueEntry &entry : queue->orderedEntries())
            targets.push_back(std::filesystem::path(entry.item.targetPath).filename());
        return targets;
    }
};

TEST_F(QueueEntriesTest, EntriesFollowEnqueueOrderAcrossJobs)
{
    const TransferJob first = newJob();
    const TransferJob second = newJob();
    // "b" goes in before "a" so that a queue sorting by name would fail the check; only the order
    // of enqueueing gives b, a, c.
    queue->enqueue(first, {newItem(first, "b", "1"), newItem(first, "a", "2")}).get();
    queue->enqueue(second, {newItem(second, "c", "3")}).get();
    EXPECT_EQ(targetsInOrder(), (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_EQ(queue->entry(Uuid::random()), std::nullopt);
}

TEST_F(QueueEntriesTest, EntryIsMadeFromTheItemAndTheJob)
{
    const TransferJob job = newJob(ConflictPolicy::replace, TransferOperation::move);
    // State, offset and level are given distinct values here, so an entry that failed to carry one
    // of them over would not compare equal.
    TransferItem item = newItem(job, "f", "data", State::paused);
    item.verifiedOffset = 2;
    item.verificationLevel = VerificationLevel::sizeChecked;
    queue->enqueue(job, {item}).get();
    // The operation comes from the job, the rest from the item; the last two fields start out
    // empty and at zero.
    EXPECT_EQ(entryOf(item), (QueueEntry{item, TransferOperation::move, State::paused, 2,
                                         VerificationLevel::sizeChecked, std::nullopt, 0}));
    EXPECT_EQ(queue->job(job.id), job);
}

TEST_F(QueueEntriesTest, EnqueueingKnownItemsAgainStoresThemButAddsNothing)
{
    TransferJob job = newJob();
    const std::vector<TransferItem> items{newItem(job, "a", "1"), newItem(job, "b", "2")};
    queue->enqueue(job, items).get();
    const Tally before = *queue->tally(job.id);
    // Changing only the policy makes the two calls differ in the job record alone, which separates
    // replacing the record from adding entries.
    job.conflictPolicy = ConflictPolicy::skip;
    queue->enqueue(job, items).get();
    EXPECT_EQ(queue->orderedEntries().size(), 2u);
    EXPECT_EQ(queue->tally(job.id), before);
    EXPECT_EQ(queue->job(job.id)->conflictPolicy, ConflictPolicy::skip) << "the job record is replaced";
    // The second call writes the items to the store as well, even though no entry is added in
    // memory.
    EXPECT_EQ(store->calls.startingWith("saveItems").size(), 2u);
    EXPECT_TRUE(events->events().empty());
}

TEST_F(QueueEntriesTest, JobWithoutItemsIsRegisteredButNeverSettled)
{
    const TransferJob job = newJob();
    queue->enqueue(job, {}).get();
    EXPECT_TRUE(queue->orderedEntries().empty());
    ASSERT_TRUE(queue->job(job.id));
    // The pass moves the job on to transferring, but with no item that could finish, nothing takes
    // it further.
    queue->pump(job.id);
    ASSERT_TRUE(events->waitForJob(job.id, State::transferring));
    EXPECT_EQ(queue->job(job.id)->state, State::transferring);
}

TEST_F(QueueEntriesTest, RemovalCutOffIsStoredAndShownAsNeedingAttention)
{
    const TransferJob job = newJob();
    // An item that arrives in a removing state was cut off in the middle of a removal; enqueue
    // must not take it up as ordinary work.
    const TransferItem removing = newItem(job, "r", "r", State::removingTarget);
    queue->enqueue(job, {removing}).get();
    const QueueEntry entry = entryOf(removing);
    EXPECT_EQ(entry.state, State::needsAttention);
    EXPECT_EQ(entry.item.state, State::needsAttention);
    EXPECT_EQ(entry.detail, "interrupted while removing a file, so it is not known whether it was removed");
    // The new state has to reach the store too, or the next load would find the removal still
    // marked as under way.
    EXPECT_EQ(store->stored(removing).state, State::needsAttention);
    // Counted after the change of state: one item needing the user, none open and none ready to
    // run.
    EXPECT_EQ(queue->tally(job.id), (Tally{0, 1, 0}));
}

TEST_F(QueueEntriesTest, FailedStoreWritesLeaveMemoryWithNothingTheStoreLacks)
{
    const TransferJob job = newJob();
    store->before = [](const std::string &call) {
        if (call == "saveItems")
            throw std::runtime_error("disk full");
    };
    // The failure travels through the future, so get() throws it here on the test's own thread.
    EXPECT_THROW(queue->enqueue(job, {newItem(job, "a", "1")}).get(), std::runtime_error);
    EXPECT_EQ(queue->job(job.id), std::nullopt);
    EXPECT_TRUE(queue->orderedEntries().empty());

    // A failure to store a cut-off removal's new state keeps the items before it and drops the rest.
    const TransferJob second = newJob();
    const std::vector<TransferItem> items{newItem(second, "x", "1"),
                                          newItem(second, "y", "2", State::removingSource),
                                          newItem(second, "z", "3")};
    // Replaces the first hook, so saveItems succeeds this time and the failure comes later, when
    // the state of "y" is rewritten.
    store->before = [](const std::string &call) {
        if (call == "updateItemState needsAttention")
            throw std::runtime_error("disk full");
    };
    EXPECT_THROW(queue->enqueue(second, items).get(), std::runtime_error);
    // "x" was taken in before the failing write and stays; "y" and the untouched "z" after it are
    // left out.
    EXPECT_EQ(targetsInOrder(), std::vector<std::string>{"x"});
}

TEST_F(QueueEntriesTest, ItemsGivenInChunksAreStoredTogetherOrNotAtAll)
{
    // Three chunks of two; a producer that fails gives one more chunk first.
    const auto chunksOf = [this](const TransferJob &job, bool failsAtTheEnd) {
        // The count lives in the returned closure, so each call of chunksOf starts a fresh
        // sequence. Calls one to three give 0a and 0b, 1a and 1b, 2a and 2b; the fourth either
        // ends the sequence or throws.
        return [this, job, failsAtTheEnd, given = 0]() mutable -> std::vector<TransferItem> {
            if (given == 3 && failsAtTheEnd)
                throw std::runtime_error("the plan could not be read further");
            // An empty chunk is the sign that nothing more follows, so a producer must not return
            // one in the middle.
            if (given == 3)
                return {};
            const std::string name = std::to_string(given++);
            return {newItem(job, name + "a", "1"), newItem(job, name + "b", "2")};
        };
    };
    const TransferJob job = newJob();
    queue->enqueueInChunks(job, chunksOf(job, false)).get();
    const std::vector<std::string> stored{"0a", "0b", "1a", "1b", "2a", "2b"};
    EXPECT_EQ(targetsInOrder(), stored);
    EXPECT_EQ(store->inner().loadItems(job.id).size(), 6u);
    EXPECT_EQ(store->calls.startingWith("saveItems").size(), 1u) << "one transaction";
    // All six are open and ready to run, and none needs the user.
    EXPECT_EQ(queue->tally(job.id), (Tally{6, 0, 6}));

    const TransferJob failing = newJob();
    // The throw comes after three good chunks were handed over, so passing means that those were
    // undone as well.
    EXPECT_THROW(queue->enqueueInChunks(failing, chunksOf(failing, true)).get(), std::runtime_error);
    EXPECT_TRUE(store->inner().loadItems(failing.id).empty()) << "no chunk of it is stored";
    EXPECT_EQ(queue->job(failing.id), std::nullopt);
    EXPECT_EQ(queue->tally(failing.id), std::nullopt);
    EXPECT_EQ(targetsInOrder(), stored) << "none of its entries is kept";
    // The job stored earlier must still run to its end after the other one was rolled back.
    queue->resumeJob(job.id);
    ASSERT_TRUE(events->waitForJob(job.id, State::completed));
}

// enqueueJobs tells of the enqueue on the event stream: the new entries once committed, in slices, in order
// (a job too long to hold only as such), then the end, then what the start changes.
TEST_F(QueueEntriesTest, EnqueueAsEventsPublishesCommittedEntriesThenTheEndThenTheStart)
{
    // More than the queue keeps whole for publishing: told without its entries.
    constexpr std::size_t itemCount = TransferQueue::addedHeldMost + 300;
    const TransferJob small = newJob();
    const TransferJob big = newJob();
    auto given = std::make_shared<std::vector<Uuid>>();
    // Hands out the long job in chunks of at most 700 and notes each id in the order produced. The
    // list is held by a shared pointer because the closure is given away to the queue while the
    // test still needs to read the ids afterwards.
    const auto bigChunks = [this, big, given, next = std::size_t{0}]() mutable -> std::vector<TransferItem> {
        std::vector<TransferItem> chunk;
        // The position is kept between calls, so each chunk goes on where the last one stopped;
        // once it reaches itemCount the chunk stays empty and ends the sequence.
        for (; next < itemCount && chunk.size() < 700; ++next) {
            chunk.push_back(newItem(big, "big" + std::to_string(next), "b"));
            given->push_back(chunk.back().id);
        }
        return chunk;
    };
    std::vector<TransferQueue::NewJob> jobs;
    jobs.push_back({small, StateStore::oneChunk({newItem(small, "s0", "0"), newItem(small, "s1", "1")})});
    jobs.push_back({big, bigChunks});
    queue->enqueueJobs(std::move(jobs), TransferQueue::StartJobs::yes);
    // Completion can only follow the start, which follows the end of the enqueue, so by now the
    // recorded list holds every event up to that end.
    ASSERT_TRUE(events->waitForJob(small.id, State::completed));

    const std::vector<QueueEvent> heard = events->events();
    const auto end = std::ranges::find_if(
        heard, [](const QueueEvent &event) { return std::holds_alternative<queueevent::Enqueued>(event); });
    ASSERT_NE(end, heard.end());
    // Both jobs are named in the order given, two were stored, and the null pointer means that
    // nothing failed.
    EXPECT_EQ(std::get<queueevent::Enqueued>(*end), (queueevent::Enqueued{{small.id, big.id}, 2, nullptr}));
    std::vector<Uuid> added;
    std::vector<Uuid> toldWithout;
    // Stops at the end event, since job and entry changes caused by the start may rightly follow
    // it.
    for (auto event = heard.begin(); event != end; ++event) {
        const auto *slice = std::get_if<queueevent::EntriesAdded>(&*event);
        ASSERT_NE(slice, nullptr) << "nothing but the entries comes before the end";
        EXPECT_LE(slice->entries.size(), TransferQueue::addedPerEvent);
        if (slice->tooManyToTell) {
            EXPECT_TRUE(slice->entries.empty());
            toldWithout.push_back(slice->jobID);
        }
        for (const QueueEntry &entry : slice->entries) {
            EXPECT_EQ(entry.item.jobID, slice->jobID);
            // Still queued, because the slices describe the entries before the start touches them.
            EXPECT_EQ(entry.state, State::queued);
            EXPECT_FALSE(entry.item.targetPath.empty()) << "whole";
            added.push_back(entry.item.id);
        }
    }
    EXPECT_EQ(toldWithout, std::vector<Uuid>{big.id}) << "only the long job is told without its entries";
    std::vector<Uuid> ordered;
    for (const QueueEntry &entry : queue->orderedEntries())
        ordered.push_back(entry.item.id);
    // Must hold before the iterator arithmetic below, which would leave the vector if entries were
    // absent.
    ASSERT_EQ(ordered.size(), 2 + itemCount);
    EXPECT_EQ(added, std::vector<Uuid>(ordered.begin(), ordered.begin() + 2))
        << "the short job's entries once, in the queue's order";
    // The long job's entries were not told, so their order is checked in the queue itself against
    // the ids noted by the producer.
    EXPECT_EQ(std::vector<Uuid>(ordered.end() - static_cast<std::ptrdiff_t>(itemCount), ordered.end()),
              *given);
}

// An enqueue refused part way tells only its end, and cancels the jobs it had stored: here the copies are
// refused after the removals were stored, which are stored cancelled.
TEST_F(QueueEntriesTest, EnqueueRefusedPartWayTellsOnlyTheEndAndCancelsTheJobsStoredBefore)
{
    // The counter rises only on saveJob, as the name is compared first: the first job is saved,
    // the second throws.
    store->before = [saved = 0](const std::string &call) mutable {
        if (call == "saveJob" && ++saved == 2)
            throw std::runtime_error("disk full");
    };
    const TransferJob removals = newJob(ConflictPolicy::skip, TransferOperation::removeAtDestination);
    const TransferJob refused = newJob();
    std::vector<TransferQueue::NewJob> plan;
    plan.push_back({removals, StateStore::oneChunk({newItem(removals, "r", "1")})});
    plan.push_back({refused, StateStore::oneChunk({newItem(refused, "c", "2")})});
    queue->enqueueJobs(std::move(plan), TransferQueue::StartJobs::yes);
    // Waits for the end event itself, as it is told on failure too, whereas the refused job never
    // gets a state to wait for.
    ASSERT_TRUE(events->waitFor([](const std::vector<QueueEvent> &all) {
        return std::ranges::any_of(
            all, [](const QueueEvent &event) { return std::holds_alternative<queueevent::Enqueued>(event); });
    }));
    EXPECT_EQ(events->jobStates(removals.id).back(), State::cancelled) << "cancelled before the end is told";
    const std::vector<QueueEvent> heard = events->events();
    const auto refusal = std::ranges::find_if(
        heard, [](const QueueEvent &event) { return std::holds_alternative<queueevent::Enqueued>(event); });
    ASSERT_NE(refusal, heard.end());
    const auto &told = std::get<queueevent::Enqueued>(*refusal);
    // One of the two jobs was stored before the failure.
    EXPECT_EQ(told.stored, 1u);
    // Has to be checked first: rethrowing a null exception pointer is undefined behaviour.
    ASSERT_TRUE(told.failure);
    EXPECT_THROW(std::rethrow_exception(told.failure), std::runtime_error);
    for (const QueueEvent &event : heard) {
        if (const auto *slice = std::get_if<queueevent::EntriesAdded>(&event)) {
            EXPECT_EQ(slice->jobID, removals.id) << "nothing of the refused job is published";
        }
    }
    EXPECT_EQ(queue->job(refused.id), std::nullopt);
    // Asks the inner store directly. A job stored as cancelled is not among those it loads, so a
    // later start would not pick it up.
    EXPECT_TRUE(std::ranges::none_of(store->inner().loadJobs(), [&](const TransferJob &unfinished) {
        return unfinished.id == removals.id;
    })) << "the removals are stored cancelled, never to run";
}

// One row of the table: a job is made with one item in each listed state, and the name becomes the
// end of the test's name.
struct TallyCase {
    const char *name;
    std::vector<State> states;
    Tally tally;
};

class QueueTallyTest : public QueueTest, public testing::WithParamInterface<TallyCase> {};

TEST_P(QueueTallyTest, CountsEachStateWhereItBelongs)
{
    start();
    const TransferJob job = enqueuedJob(GetParam().states);
    EXPECT_EQ(queue->tally(job.id), GetParam().tally);
}

// The three numbers are the items still open, those needing the user, and those ready to run. The
// ready ones are also open, so queued and retryScheduled give 2, 0, 2, while the six working
// states count as open only. Completed and cancelled items count nowhere.
INSTANTIATE_TEST_SUITE_P(
    States, QueueTallyTest,
    testing::Values(TallyCase{"runnable", {State::queued, State::retryScheduled}, {2, 0, 2}},
                    TallyCase{
                        "needingUser", {State::paused, State::needsAttention, State::failed}, {0, 3, 0}},
                    TallyCase{"settled", {State::completed, State::cancelled}, {0, 0, 0}},
                    TallyCase{"working",
                              {State::preparing, State::transferring, State::verifying, State::finalizing,
                               State::waitingForNetwork, State::cancelling},
                              {6, 0, 0}}),
    [](const auto &info) { return std::string(info.param.name); });

// The item states a job begins with, and the state that they should lead it to.
struct SettleCase {
    const char *name;
    std::vector<State> states;
    State job; // after one pass
};

class QueueSettleTest : public QueueTest, public testing::WithParamInterface<SettleCase> {};

TEST_P(QueueSettleTest, PassSettlesAJobWithNothingLeftToDo)
{
    start();
    const TransferJob job = enqueuedJob(GetParam().states);
    queue->pump(job.id);
    EXPECT_EQ(queue->job(job.id)->state, GetParam().job);
    ASSERT_TRUE(events->waitForJob(job.id, GetParam().job));
    // A job that settles passes through transferring first, so exactly two states are published;
    // one that stays open has no second state to compare.
    if (GetParam().job != State::transferring) {
        EXPECT_EQ(events->jobStates(job.id), (std::vector<State>{State::transferring, GetParam().job}));
    }
}

// Completed and cancelled items both let a job complete. A single failed or paused item turns the
// result into needsAttention, and an item waiting for the network keeps the job open.
INSTANTIATE_TEST_SUITE_P(
    Items, QueueSettleTest,
    testing::Values(
        SettleCase{"completedAndCancelled", {State::completed, State::cancelled}, State::completed},
        SettleCase{"oneFailed", {State::completed, State::failed}, State::needsAttention},
        SettleCase{"onePaused", {State::paused, State::cancelled}, State::needsAttention},
        SettleCase{
            "oneWaitingForNetwork", {State::completed, State::waitingForNetwork}, State::transferring}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(QueueEntriesTest, SettingTheSameJobStateAgainPublishesNothing)
{
    const TransferJob job = newJob();
    queue->enqueue(job, {newItem(job, "a", "a")}).get();
    queue->pauseJob(job.id);
    queue->pauseJob(job.id);
    ASSERT_TRUE(events->waitForJob(job.id, State::paused));
    EXPECT_EQ(queue->job(job.id)->state, State::paused); // both pauses have been handled
    const std::vector<State> states = events->jobStates(job.id);
    EXPECT_EQ(std::count(states.begin(), states.end(), State::paused), 1);
    // The repeated pause is dropped before the store as well, not only before the listeners.
    EXPECT_EQ(store->calls.startingWith("updateJobState paused").size(), 1u);
}

TEST_F(QueueEntriesTest, FailedJobStateWriteIsStillPublished)
{
    const TransferJob job = newJob();
    queue->enqueue(job, {newItem(job, "a", "a", State::completed)}).get();
    // Matching the prefix refuses the write of every job state, so both transferring and completed
    // go unstored.
    store->before = [](const std::string &call) {
        if (call.starts_with("updateJobState"))
            throw std::runtime_error("disk full");
    };
    queue->pump(job.id);
    // Unlike a failed enqueue, which leaves nothing in memory, a failed state write does not hold
    // the job back: memory and listeners move on.
    ASSERT_TRUE(events->waitForJob(job.id, State::completed));
    EXPECT_EQ(queue->job(job.id)->state, State::completed);
}

TEST_F(QueueEntriesTest, IllegalChangeIsAppliedCountedByEdgeAndLogged)
{
    const TransferJob job = newJob();
    const TransferItem queued = newItem(job, "q", "q");
    const TransferItem done = newItem(job, "d", "d", State::completed);
    queue->enqueue(job, {queued, done}).get();
    queue->markWaitingForNetwork(queued.id); // queued -> waitingForNetwork is no move of the table
    queue->markWaitingForNetwork(queued.id); // the same state again: only the detail is published
    queue->markWaitingForNetwork(done.id);
    EXPECT_EQ(entryOf(queued).state, State::waitingForNetwork);
    EXPECT_EQ(entryOf(queued).detail, "waiting for a network");
    EXPECT_EQ(entryOf(done).state, State::waitingForNetwork);
    // Three calls but two counts, since repeating a state is not a change.
    EXPECT_EQ(queue->illegalTransitionCount(), 2);
    EXPECT_EQ(queue->illegalTransitionsByEdge(),
              (std::map<std::string, std::int64_t>{{"queued->waitingForNetwork", 1},
                                                   {"completed->waitingForNetwork", 1}}));
    // Before the calls this was 1, 0, 1, from the queued item alone. Waiting makes that one open
    // but no longer ready, and brings the completed one back as open, giving 2, 0, 0.
    EXPECT_EQ(queue->tally(job.id), (Tally{2, 0, 0}));
    // The repeated call publishes too, so the first item is heard of twice.
    ASSERT_TRUE(events->waitForEntries(queued.id, 2));
    EXPECT_EQ(IllegalTransitionLog::message(State::completed, State::queued),
              "transfer state moved completed -> queued, which the transition table does not allow");
}

TEST_F(QueueEntriesTest, ReleasedQueueStillDeliversWhatWasBuffered)
{
    const TransferJob job = newJob();
    std::vector<TransferItem> items;
    for (int index = 0; index < 3; ++index)
        items.push_back(newItem(job, "f" + std::to_string(index), "x", State::transferring));
    queue->enqueue(job, items).get();

    // Held by the test, this mutex stops the listener inside its first call, so that the later
    // events pile up undelivered.
    std::mutex slow;
    std::unique_lock holding(slow);
    std::vector<Uuid> delivered;
    // The listener refers to locals of this test; the token is declared after them and is
    // therefore destroyed before them.
    ListenerToken token = queue->subscribe([&](const QueueEvent &event) {
        std::lock_guard wait(slow);
        delivered.push_back(std::get<queueevent::EntryChanged>(event).entry.item.id);
    });
    // These calls return although the listener is blocked, because delivery does not run on the
    // calling thread.
    for (const TransferItem &item : items)
        queue->markWaitingForNetwork(item.id);

    events.reset();
    // Needs a thread of its own: called here, it would wait for a listener that is itself waiting
    // for the lock this thread holds.
    std::thread release([&] { queue.reset(); }); // waits for the listener to take what is buffered
    holding.unlock();
    release.join();
    // Read without the lock, which is sound only after the join, when the queue has gone and no
    // delivery can be running.
    EXPECT_EQ(delivered, (std::vector<Uuid>{items[0].id, items[1].id, items[2].id}));
}

TEST_F(QueueEntriesTest, UnsubscribedListenerHearsNothingMore)
{
    const TransferJob job = newJob();
    const TransferItem item = newItem(job, "a", "a", State::transferring);
    queue->enqueue(job, {item}).get();
    // Atomic because the listener raises it on the delivering thread while the test polls it.
    std::atomic<int> heard{0};
    ListenerToken token = queue->subscribe([&](const QueueEvent &) { ++heard; });
    queue->markWaitingForNetwork(item.id);
    ASSERT_TRUE(events->waitForEntries(item.id, 1));
    // The recorder and this listener are called separately, so having seen the event in one does
    // not prove that the other was called.
    ASSERT_TRUE(waitUntil([&] { return heard == 1; }));
    token.unsubscribe();
    // Lets the item go on to its end, which publishes further events that the removed listener
    // must miss.
    queue->networkBecameAvailable();
    // The recorder is still subscribed and hears the job complete, so an unchanged count cannot
    // merely mean that nothing was published.
    ASSERT_TRUE(events->waitForJob(job.id, State::completed));
    EXPECT_EQ(heard, 1);
}

} // namespace
} // namespace corvane::test
