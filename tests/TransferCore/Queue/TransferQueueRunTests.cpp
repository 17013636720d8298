// Jobs run through a queue between two folders of the local disk: admission under the limits, each run's
// outcome turned into the entry's next state, retries on the injected clock, waits for the network and
// conflict questions.

#include "tests/TransferCore/Queue/QueueTestSupport.h"

#include <future>

namespace corvane::test {
namespace {

using State = TransferState;

// Builds the error that a test's hook throws in place of a file call. The category decides what
// the queue does next (retry, fail at once, hold the route or wait for the network), and the
// message comes back as the start of the entry's detail, which is why the tests compare that text.
TransferError failure(TransferErrorCategory category, const std::string &message)
{
    return TransferError(category, std::nullopt, message);
}

// These tests share one pattern: hooks or a closed gate fix what a run will meet,
// `enqueue(...).get()` waits until the items are taken in, `resumeJob` starts them, and the event
// log says when a state is reached. Only then are the entry, the store and the files compared.
// Events arrive on another thread, so a state is waited for before it is checked, not read
// straight after the command.
class QueueRunTest : public QueueTest {};

TEST_F(QueueRunTest, JobOfThreeFilesRunsToCompletion)
{
    start();
    const TransferJob job = newJob();
    // The sizes differ on purpose, and c.txt is empty: a file without any bytes has to pass
    // through the same states and the same size check as the others.
    const std::vector<TransferItem> items{newItem(job, "a.txt", patternBytes(10000, 1)),
                                          newItem(job, "b.txt", patternBytes(20000, 2)),
                                          newItem(job, "c.txt", "")};
    // Waiting on the future matters for the next check: an event log read before the enqueue has
    // ended would be empty whatever the queue does.
    queue->enqueue(job, items).get();
    EXPECT_TRUE(events->events().empty()) << "enqueueing publishes nothing";
    EXPECT_EQ(queue->job(job.id)->state, State::queued);

    queue->resumeJob(job.id);
    ASSERT_TRUE(events->waitForJob(job.id, State::completed));

    for (const TransferItem &item : items) {
        EXPECT_EQ(readFile(item.targetPath), readFile(item.sourcePath)) << item.targetPath;
        const QueueEntry entry = entryOf(item);
        EXPECT_EQ(entry.state, State::completed);
        EXPECT_EQ(entry.bytesConfirmed, *item.totalBytes);
        EXPECT_EQ(entry.verification, VerificationLevel::sizeChecked);
        EXPECT_EQ(entry.detail, std::nullopt);
        EXPECT_EQ(store->stored(item).state, State::completed);
        // The last entry published and the entry the queue returns must be equal in every compared
        // field, so a listener that only follows events ends with the same picture as one that
        // asks.
        EXPECT_EQ(events->entriesOf(item.id).back(), entry);
    }
    // Exactly two job states are expected for three files: the job's state is published when it
    // changes, not once per item.
    EXPECT_EQ(events->jobStates(job.id), (std::vector<State>{State::transferring, State::completed}));
    EXPECT_TRUE(store->inner().loadJobs().empty()) << "the job is stored completed";
    EXPECT_EQ(queue->illegalTransitionCount(), 0);
    EXPECT_EQ(queue->tally(job.id), (TransferQueue::Tally{0, 0, 0}));
}

TEST_F(QueueRunTest, ThirdItemWaitsForAFreeConnectionAndThePassStops)
{
    gate->close();
    // The first limit, 4, leaves a transfer slot free, while the second allows two transfers at
    // one location. The third item is therefore refused for the connection and not for a slot,
    // which is the text checked below.
    start(SchedulerLimits{4, 2, 2});
    const TransferJob job = newJob();
    const std::vector<TransferItem> items{newItem(job, "1", "one"), newItem(job, "2", "two"),
                                          newItem(job, "3", "three")};
    queue->enqueue(job, items).get();
    queue->resumeJob(job.id);
    ASSERT_TRUE(gate->waitForWaiting(2));

    EXPECT_EQ(entryOf(items[0]).state, State::transferring);
    EXPECT_EQ(entryOf(items[1]).state, State::transferring);
    EXPECT_EQ(entryOf(items[2]).state, State::queued);
    EXPECT_EQ(entryOf(items[2]).detail, "waiting for a free connection to this server");
    EXPECT_EQ(scheduler->runningCount(), 2);

    // A second pass with the same refusal publishes nothing new for the item.
    ASSERT_TRUE(events->waitForEntries(items[2].id, 1));
    // The refusal must already be in the log when it is counted. Without the wait above, a late
    // first event would look like one published by the second pass.
    const std::size_t published = events->entriesOf(items[2].id).size();
    queue->pump(job.id);
    EXPECT_EQ(entryOf(items[2]).state, State::queued); // after the pass
    EXPECT_EQ(events->entriesOf(items[2].id).size(), published);

    gate->open();
    ASSERT_TRUE(events->waitForJob(job.id, State::completed));
    // The reason for waiting must go once the item has run; otherwise a completed entry would
    // still say that it waits for a connection.
    EXPECT_EQ(entryOf(items[2]).detail, std::nullopt);
    EXPECT_EQ(readFile(items[2].targetPath), "three");
}

TEST_F(QueueRunTest, AnItemWhoseDataIsWrittenLetsTheNextOneStartWhileItFinishes)
{
    // The hook keeps references to the future, so it has to live until the job has completed,
    // which the test waits for before it returns.
    std::promise<void> letFirstFinish;
    const std::shared_future<void> firstMayFinish = letFirstFinish.get_future().share();
    // One transfer in all and one per location: the second item can only start if the first gives
    // up its slot before its run has ended.
    start(SchedulerLimits{1, 1, 2});
    const TransferJob job = newJob();
    const std::vector<TransferItem> items{newItem(job, "1", "one"), newItem(job, "2", "two")};
    destination->before = [&, first = items[0].targetPath](std::string_view call, const std::string &path) {
        if (call == "makeNameDurable" && path == first) {
            // The wait has a limit so that a test that stops early ends with a failure instead of
            // hanging. `ASSERT_EQ` returns from the function it stands in, which works here
            // because the lambda returns nothing.
            ASSERT_EQ(firstMayFinish.wait_for(std::chrono::minutes(2)), std::future_status::ready);
        }
    };
    queue->enqueue(job, items).get();
    queue->resumeJob(job.id);

    // One transfer at a time, yet the second completes while the first waits for its name to be durable.
    ASSERT_TRUE(events->waitForEntry(items[1].id, State::completed));
    // Written bytes do not complete an item: it stays transferring until its run has ended, and so
    // does the job, although the other item is already completed.
    EXPECT_EQ(entryOf(items[0]).state, State::transferring);
    EXPECT_EQ(queue->job(job.id)->state, State::transferring);
    EXPECT_EQ(scheduler->runningCount(), 1) << "the finishing item holds its target";

    letFirstFinish.set_value();
    ASSERT_TRUE(events->waitForJob(job.id, State::completed));
    EXPECT_EQ(readFile(items[0].targetPath), "one");
    EXPECT_EQ(readFile(items[1].targetPath), "two");
    EXPECT_EQ(scheduler->runningCount(), 0);
}

struct SlotCase {
    // Becomes the last part of the test's name, so GoogleTest needs it to be unique among the
    // cases and made of letters and digits.
    const char *name;
    SchedulerLimits limits;
};

// `QueueTest` already brings the GoogleTest fixture base, so only the parameter interface is
// added; `TestWithParam` would bring that base in a second time.
class QueueSlotOrderTest : public QueueTest, public testing::WithParamInterface<SlotCase> {};

// The run whose data is written starts the job's next item itself; the queue still starts them in order,
// each once, and publishes each start, also when several runs free their slots in another order than they
// started (several slots, or one slot and the finishing runs behind it).
TEST_P(QueueSlotOrderTest, FreedSlotGoesOnToTheJobsNextItemsInOrder)
{
    start(GetParam().limits);
    const TransferJob job = newJob();
    std::vector<TransferItem> items;
    // Twelve items are more than the largest case, four slots, can start at once, so at least
    // eight starts depend on a freed slot. Each file gets its own pattern, so that contents
    // written to the wrong target would show.
    for (int index = 0; index < 12; ++index)
        items.push_back(newItem(job, "f" + std::to_string(index), patternBytes(5000, index)));
    queue->enqueue(job, items).get();
    queue->resumeJob(job.id);
    ASSERT_TRUE(events->waitForJob(job.id, State::completed));

    // The list is built from published starts and not from a set, so the one comparison below
    // fails for a wrong order, a second start of the same item and a start that was never
    // published.
    std::vector<Uuid> started;
    for (const QueueEvent &event : events->events())
        if (const auto *change = std::get_if<queueevent::EntryChanged>(&event))
            if (change->entry.state == State::transferring)
                started.push_back(change->entry.item.id);
    std::vector<Uuid> expected;
    for (const TransferItem &item : items) {
        expected.push_back(item.id);
        EXPECT_EQ(readFile(item.targetPath), readFile(item.sourcePath)) << item.targetPath;
    }
    EXPECT_EQ(started, expected);
    EXPECT_EQ(scheduler->runningCount(), 0);
    EXPECT_EQ(queue->illegalTransitionCount(), 0);
}

// In each case the first two limits are equal, so the slots and the connections run out together
// at one, two or four transfers. The third limit stays at 2.
INSTANTIATE_TEST_SUITE_P(Slots, QueueSlotOrderTest,
                         testing::Values(SlotCase{"one", SchedulerLimits{1, 1, 2}},
                                         SlotCase{"two", SchedulerLimits{2, 2, 2}},
                                         SlotCase{"four", SchedulerLimits{4, 4, 2}}),
                         [](const auto &info) { return std::string(info.param.name); });

// A pause while the first item finishes and the item it handed its slot to runs: the handed-on item is
// paused like any running one, the item offered after it never starts, and resuming completes the job.
TEST_F(QueueRunTest, PauseStopsTheHandedOnItemAndTakesBackTheNextOffer)
{
    std::promise<void> letFirstFinish;
    const std::shared_future<void> firstMayFinish = letFirstFinish.get_future().share();
    start(SchedulerLimits{1, 1, 2});
    const TransferJob job = newJob();
    const std::vector<TransferItem> items{newItem(job, "1", "one"), newItem(job, "2", "two"),
                                          newItem(job, "3", "three")};
    // The item is copied into the hook because both its partial path and its target path are
    // needed there. The first run passes two points: at the opening of its partial file it shuts
    // the gate behind itself, and at `makeNameDurable` it stops with its data written and its slot
    // handed on.
    destination->before = [&, first = items[0]](std::string_view call, const std::string &path) {
        if (call == "openWriterWithSize" && path == partialOf(first))
            gate->close(); // the first has opened its source: the next ones wait at the gate
        if (call == "makeNameDurable" && path == first.targetPath) {
            ASSERT_EQ(firstMayFinish.wait_for(std::chrono::minutes(2)), std::future_status::ready);
        }
    };
    queue->enqueue(job, items).get();
    queue->resumeJob(job.id);
    ASSERT_TRUE(gate->waitForWaiting(1));
    // Both waits are needed: the run can reach the gate before the event thread has delivered the
    // item's new state.
    ASSERT_TRUE(events->waitForEntry(items[1].id, State::transferring));

    queue->pauseJob(job.id);
    EXPECT_EQ(entryOf(items[1]).state, State::paused);
    EXPECT_EQ(entryOf(items[2]).state, State::queued);
    letFirstFinish.set_value();
    // The gate is still closed at this point, so the second run's place must be given up because
    // of the pause alone. The count reaches zero once that has happened and the first run has
    // finished.
    ASSERT_TRUE(waitUntil([&] { return scheduler->runningCount() == 0; }));
    EXPECT_EQ(entryOf(items[0]).state, State::completed) << "its run completed despite the pause";
    EXPECT_EQ(store->stored(items[1]).state, State::paused);
    // The whole list of written states is checked, since a passing "cancelling" would be hidden by
    // the final paused state.
    for (const std::string &state : store->itemStatesWritten(items[1].id))
        EXPECT_TRUE(state != "cancelling" && state != "cancelled") << state;
    // An offer to start an item leaves no trace in the store. With no state written for the third
    // item, the offer was taken back before a run began.
    EXPECT_EQ(store->itemStatesWritten(items[2].id), std::vector<std::string>{}) << "it never started";
    EXPECT_EQ(entryOf(items[2]).state, State::queued);

    gate->open();
    queue->resumeJob(job.id);
    ASSERT_TRUE(events->waitForJob(job.id, State::completed));
    EXPECT_EQ(readFile(items[1].targetPath), "two");
    EXPECT_EQ(readFile(items[2].targetPath), "three");
    EXPECT_EQ(queue->illegalTransitionCount(), 0);
}

TEST_F(QueueRunTest, BusyTargetDoesNotHoldBackTheNextItem)
{
    start();
    const TransferJob job = newJob();
    const std::vector<TransferItem> items{newItem(job, "busy", "busy"), newItem(job, "free", "free")};
    // Stands for a transfer outside this queue. It is admitted at another server, so it takes no
    // connection from the job's own location; the only thing it shares with the first item is the
    // target path.
    const Uuid writer = Uuid::random();
    ASSERT_TRUE(scheduler
                    ->admit(writer, Location::onServer({"elsewhere", 22, TransferProtocol::sftp}),
                            Lane::transfer, items[0].targetPath)
                    .isAdmitted());
    queue->enqueue(job, items).get();
    queue->resumeJob(job.id);
    // A busy target concerns one item only, so the pass goes on to the next. A lack of
    // connections, as in the test with three items above, would stop it.
    ASSERT_TRUE(events->waitForEntry(items[1].id, State::completed));
    EXPECT_EQ(entryOf(items[0]).state, State::queued);
    EXPECT_EQ(entryOf(items[0]).detail, "another transfer is writing to this destination");
    EXPECT_EQ(queue->job(job.id)->state, State::transferring);

    scheduler->release(writer);
    // The place was released directly at the scheduler and not by a run ending in the queue, so
    // the test asks for the pass that offers the item again.
    queue->pump(job.id);
    ASSERT_TRUE(events->waitForJob(job.id, State::completed));
    EXPECT_EQ(readFile(items[0].targetPath), "busy");
}

TEST_F(QueueRunTest, AServerCalledLocalhostIsCountedApartFromThisMachine)
{
    gate->close();
    start(SchedulerLimits{4, 1, 1});
    const TransferJob local = newJob();
    TransferJob server = newJob();
    // Only the job's source location is changed; the files are still on the local disk. With one
    // transfer allowed per location, counting this server by its name as the local machine would
    // refuse the second item, and the wait for two runs at the gate would fail.
    server.source = Place::onServer(Endpoint{"localhost", 22, TransferProtocol::sftp}, std::nullopt);
    const TransferItem one = newItem(local, "one", "1");
    const TransferItem two = newItem(server, "two", "2");
    queue->enqueue(local, {one}).get();
    queue->enqueue(server, {two}).get();
    queue->resumeJob(local.id);
    queue->resumeJob(server.id);
    // One transfer per side, and both run at once: the server is not this machine.
    ASSERT_TRUE(gate->waitForWaiting(2));
    EXPECT_EQ(scheduler->count(Location::thisMachine(), Lane::transfer), 1);
    EXPECT_EQ(scheduler->count(server.source.location, Lane::transfer), 1);
    gate->open();
    ASSERT_TRUE(events->waitForJob(local.id, State::completed));
    ASSERT_TRUE(events->waitForJob(server.id, State::completed));
}

TEST_F(QueueRunTest, FreedSlotReachesTheOtherJobsButNotAPausedOne)
{
    gate->close();
    // One transfer slot in all, with two connections per location, so the refusals below name the
    // slot and not the connection.
    start(SchedulerLimits{1, 2, 2});
    const TransferJob first = newJob();
    const TransferJob second = newJob();
    const TransferJob held = newJob();
    const TransferItem one = newItem(first, "one", "1");
    const TransferItem two = newItem(second, "two", "2");
    const TransferItem three = newItem(held, "three", "3");
    queue->enqueue(first, {one}).get();
    queue->enqueue(second, {two}).get();
    queue->enqueue(held, {three}).get();
    queue->resumeJob(first.id);
    // The first job must hold the only slot before the others are resumed; otherwise any of the
    // three could take it.
    ASSERT_TRUE(gate->waitForWaiting(1));
    queue->resumeJob(second.id);
    queue->resumeJob(held.id);
    // The job is resumed before it is paused so that its item has really been offered and refused.
    // It then waits for the same slot as the second job, and only the pause keeps it from
    // starting.
    queue->pauseJob(held.id);
    EXPECT_EQ(entryOf(two).detail, "waiting for a free transfer slot");
    EXPECT_EQ(entryOf(three).detail, "waiting for a free transfer slot");

    gate->open();
    ASSERT_TRUE(events->waitForJob(second.id, State::completed));
    // The second may start once the first one's bytes are written, and complete before it.
    ASSERT_TRUE(events->waitForJob(first.id, State::completed));
    EXPECT_EQ(entryOf(three).state, State::queued);
    EXPECT_EQ(queue->job(held.id)->state, State::paused);
}

TEST_F(QueueRunTest, ConcurrentPassesStartEachItemOnce)
{
    gate->close();
    // Eight places for six items: no limit gets in the way, so nothing but the queue's own
    // bookkeeping prevents a second start.
    start(SchedulerLimits{8, 8, 8});
    const TransferJob job = newJob();
    std::vector<TransferItem> items;
    for (int index = 0; index < 6; ++index)
        items.push_back(newItem(job, "f" + std::to_string(index), std::string(100, 'x')));
    queue->enqueue(job, items).get();
    queue->resumeJob(job.id);
    std::vector<std::thread> passes;
    // Four threads with 50 rounds each make 200 passes that compete with the one from `resumeJob`,
    // while the closed gate keeps the started runs from ending.
    for (int thread = 0; thread < 4; ++thread)
        passes.emplace_back([&] {
            for (int round = 0; round < 50; ++round)
                queue->pump(job.id);
        });
    for (std::thread &pass : passes)
        pass.join();
    ASSERT_TRUE(gate->waitForWaiting(6));
    EXPECT_EQ(scheduler->runningCount(), 6);
    gate->open();
    ASSERT_TRUE(events->waitForJob(job.id, State::completed));
    for (const TransferItem &item : items) {
        // The search is by prefix, which gives an exact count only because no path here begins
        // with another. The names f0 to f5 ensure that; with more than ten items, f1 would also
        // match f10.
        EXPECT_EQ(source->calls.startingWith("openReader " + item.sourcePath).size(), 1u) << item.sourcePath;
        const std::vector<QueueEntry> published = events->entriesOf(item.id);
        EXPECT_EQ(std::count_if(published.begin(), published.end(),
                                [](const QueueEntry &entry) { return entry.state == State::transferring; }),
                  1);
    }
}

TEST_F(QueueRunTest, LostConnectionIsRetriedWhenItsDelayHasPassedOnTheClock)
{
    jitter = [](double lower, double) { return lower; }; // delays 0.8, 1.6, ... seconds
    // Atomic because the hook is called on the runs' threads. `fetch_sub` returns the value before
    // it subtracts: 2 and 1 make the first two opens fail, and 0 lets the third through.
    std::atomic<int> failures{2};
    source->before = [&](std::string_view call, const std::string &) {
        if (call == "openReader" && failures.fetch_sub(1) > 0)
            throw failure(TransferErrorCategory::network, "connection reset");
    };
    start();
    const TransferJob job = newJob();
    const TransferItem item = newItem(job, "data", patternBytes(5000, 3));
    queue->enqueue(job, {item}).get();
    queue->resumeJob(job.id);

    const auto retriedAfter = [&](std::int64_t attempts, const std::string &detail) {
        // Both fields are compared because the item is in `retryScheduled` twice. The state alone
        // could still be that of the attempt before.
        ASSERT_TRUE(events->waitFor([&](const auto &) {
            const QueueEntry entry = entryOf(item);
            return entry.state == State::retryScheduled && entry.attempts == attempts;
        }));
        EXPECT_EQ(entryOf(item).detail, detail);
        ASSERT_TRUE(waitUntil([&] { return store->stored(item).state == State::retryScheduled; }));
        // The clock may only be moved once the retry is asleep on it. An advance made earlier
        // would be over before the delay begins, and the retry would then wait for time that never
        // comes.
        ASSERT_TRUE(clock->waitForSleepers(1));
        // Before its time the item is passed over, whoever pumps the job.
        queue->pump(job.id);
        EXPECT_EQ(entryOf(item).state, State::retryScheduled);
        EXPECT_EQ(scheduler->runningCount(), 0);
    };
    // The text shows whole seconds: a delay of 0.8 s reads as 1s and, in the second round, 1.6 s
    // reads as 2s. The clock below is still moved by the exact delays.
    retriedAfter(1, "connection reset \u2014 retrying in 1s"); // 0.8 s
    clock->advance(std::chrono::milliseconds(800));
    retriedAfter(2, "connection reset \u2014 retrying in 2s"); // 1.6 s
    clock->advance(std::chrono::milliseconds(1600));
    ASSERT_TRUE(events->waitForJob(job.id, State::completed));
    EXPECT_EQ(readFile(item.targetPath), readFile(item.sourcePath));
    // Attempts count the runs that failed, so the third, successful run leaves the number at 2.
    EXPECT_EQ(entryOf(item).attempts, 2);
}

TEST_F(QueueRunTest, RetriesEndAfterFiveAttempts)
{
    source->before = [&](std::string_view call, const std::string &) {
        if (call == "openReader")
            throw failure(TransferErrorCategory::protocolFailure, "bad packet");
    };
    start();
    const TransferJob job = newJob();
    const TransferItem item = newItem(job, "data", "data");
    queue->enqueue(job, {item}).get();
    queue->resumeJob(job.id);
    // Each round is one failed run and one wait. The fifth advance lets a sixth run start, and its
    // failure is the one that ends the retries.
    for (std::int64_t attempts = 1; attempts <= 5; ++attempts) {
        ASSERT_TRUE(events->waitFor([&](const auto &) {
            const QueueEntry entry = entryOf(item);
            return entry.state == State::retryScheduled && entry.attempts == attempts;
        })) << attempts;
        // As the exact delay is not what is tested here, each round moves the clock by one large
        // step, but again only after the retry has gone to sleep.
        ASSERT_TRUE(clock->waitForSleepers(1));
        clock->advance(std::chrono::seconds(16));
    }
    ASSERT_TRUE(events->waitForJob(job.id, State::needsAttention));
    const QueueEntry entry = entryOf(item);
    EXPECT_EQ(entry.state, State::failed);
    // Six runs failed, the first one and five retries, while the text below counts only the
    // retries, hence 6 here and 5 there.
    EXPECT_EQ(entry.attempts, 6);
    EXPECT_EQ(entry.detail, "bad packet (after 5 attempts)");
}

TEST_F(QueueRunTest, FailureThatIsNotRetriedFailsTheItemWithoutAQueueWrite)
{
    source->before = [&](std::string_view call, const std::string &) {
        if (call == "openReader")
            throw failure(TransferErrorCategory::permissionDenied, "permission denied");
    };
    start();
    const TransferJob job = newJob();
    const TransferItem item = newItem(job, "locked", "x");
    queue->enqueue(job, {item}).get();
    queue->resumeJob(job.id);
    // The item ends as failed but its job as `needsAttention`: a job with a failed item is settled
    // and waits for the user to retry or cancel.
    ASSERT_TRUE(events->waitForJob(job.id, State::needsAttention));
    const QueueEntry entry = entryOf(item);
    EXPECT_EQ(entry.state, State::failed);
    EXPECT_EQ(entry.attempts, 1);
    EXPECT_EQ(entry.detail, "permission denied (a missing permission is not retried automatically)");
    // The run's own record of the failure is the last one: the queue stored nothing after it.
    EXPECT_EQ(store->itemStatesWritten(item.id).back(), "failed");
    EXPECT_EQ(store->stored(item).state, State::failed);
}

// A full disk is no failure of the network: the file fails at once without its partial file (keeping it
// keeps the disk full), every job of the route that writes waits rather than filling the disk again, and a
// retry once there is room goes on with all of them.
TEST_F(QueueRunTest, FullDiskFailsAtOnceHoldsTheRouteAndARetryGoesOn)
{
    // Counts the writes to a.bin while the disk is full. The test for equality with 2 lets the
    // first chunk land and makes only the second one fail, so there is a partial file to remove.
    std::atomic<int> writes{0};
    std::atomic<bool> full{true};
    destination->before = [&](std::string_view call, const std::string &path) {
        // The second chunk finds no room: the partial file holds the first.
        if (call == "write" && path.find("a.bin") != std::string::npos && full && ++writes == 2)
            throw failure(TransferErrorCategory::quotaOrSpace, "there is not enough free space");
    };
    // One transfer per location, so a.bin runs alone. While it fails, b.bin has not begun, and a
    // pause of the jobs can leave it queued and without a target file.
    start(SchedulerLimits{4, 1, 2});
    const TransferJob job = newJob();
    const std::vector<TransferItem> items{newItem(job, "a.bin", patternBytes(100000, 1)),
                                          newItem(job, "b.bin", patternBytes(100000, 2))};
    const TransferJob other = newJob();
    const std::vector<TransferItem> others{newItem(other, "c.bin", patternBytes(100000, 3))};
    queue->enqueue(job, items).get();
    queue->enqueue(other, others).get();
    queue->resumeJob(job.id);
    ASSERT_TRUE(events->waitForEntry(items[0].id, State::failed));
    ASSERT_TRUE(events->waitForJob(job.id, State::paused));
    // This job was enqueued but never resumed, and it is paused all the same: the hold covers the
    // jobs of the route, not only those with a run.
    ASSERT_TRUE(events->waitForJob(other.id, State::paused));

    EXPECT_EQ(entryOf(items[0]).attempts, 1) << "not retried";
    EXPECT_EQ(entryOf(items[0]).detail, "there is not enough free space (a lack of space is not retried "
                                        "automatically)");
    // The item may be published as failed before its partial file is gone, so the removal is
    // waited for and not checked once.
    EXPECT_TRUE(events->waitFor([&](const std::vector<QueueEvent> &) {
        return !std::filesystem::exists(partialOf(items[0]));
    })) << "the failed file's partial file goes";
    EXPECT_EQ(entryOf(items[1]).state, State::queued) << "b waits with its job";
    EXPECT_EQ(entryOf(others[0]).state, State::queued) << "so does the route's other job";
    EXPECT_FALSE(std::filesystem::exists(items[1].targetPath));

    // Room was made: a retry of the failed file goes on with everything held.
    full = false;
    queue->retryJob(job.id);
    // The other job has no failed item. Its retry is what lifts the pause so that c.bin, still
    // queued, can start.
    queue->retryJob(other.id);
    ASSERT_TRUE(events->waitForJob(job.id, State::completed));
    ASSERT_TRUE(events->waitForJob(other.id, State::completed));
    for (const TransferItem &item : {items[0], items[1], others[0]})
        EXPECT_EQ(readFile(item.targetPath), readFile(item.sourcePath)) << item.targetPath;
    EXPECT_EQ(queue->illegalTransitionCount(), 0);
}

// Cancel removes the partial files of the items it ends, also those kept for a retry of a failed one.
TEST_F(QueueRunTest, CancelRemovesThePartialFileOfAFailedItem)
{
    std::atomic<int> writes{0};
    destination->before = [&](std::string_view call, const std::string &) {
        // The second write fails after the first has landed, so a partial file exists. The
        // category matters: a denied permission is not retried and keeps the partial file, while a
        // lack of space would remove it at once.
        if (call == "write" && ++writes == 2)
            throw failure(TransferErrorCategory::permissionDenied, "permission denied");
    };
    start();
    const TransferJob job = newJob();
    const TransferItem item = newItem(job, "kept.bin", patternBytes(100000, 4));
    queue->enqueue(job, {item}).get();
    queue->resumeJob(job.id);
    ASSERT_TRUE(events->waitForEntry(item.id, State::failed));
    ASSERT_TRUE(std::filesystem::exists(partialOf(item))) << "kept for a retry";

    // The item's run has already ended, so no run is left to clean up after itself; the removal
    // must come from the cancel.
    queue->cancelJob(job.id);
    ASSERT_TRUE(events->waitForJob(job.id, State::cancelled));
    EXPECT_TRUE(events->waitFor([&](const std::vector<QueueEvent> &) {
        return !std::filesystem::exists(partialOf(item));
    })) << "no one retries it now";
}

TEST_F(QueueRunTest, FailureWithoutANetworkWaitsUntilTheNetworkReturns)
{
    // The error below is the same as in the test of the lost connection. Only this setting turns a
    // scheduled retry into a wait for the network.
    networkAvailable = false;
    std::atomic<int> failures{1};
    source->before = [&](std::string_view call, const std::string &) {
        if (call == "openReader" && failures.fetch_sub(1) > 0)
            throw failure(TransferErrorCategory::network, "connection reset");
    };
    start();
    const TransferJob job = newJob();
    const TransferItem item = newItem(job, "data", "payload");
    queue->enqueue(job, {item}).get();
    queue->resumeJob(job.id);
    ASSERT_TRUE(events->waitForEntry(item.id, State::waitingForNetwork));
    EXPECT_EQ(entryOf(item).detail, "waiting for a network \u2014 connection reset");
    // The failure is not counted, so time spent without a network uses up none of the five
    // retries.
    EXPECT_EQ(entryOf(item).attempts, 0);
    ASSERT_TRUE(waitUntil([&] { return store->stored(item).state == State::waitingForNetwork; }));
    EXPECT_EQ(queue->job(job.id)->state, State::transferring) << "a waiting item keeps its job unsettled";

    // The network is reported as present before the queue is told, so that a run started by the
    // call finds both in agreement.
    networkAvailable = true;
    queue->networkBecameAvailable();
    ASSERT_TRUE(events->waitForJob(job.id, State::completed));
    EXPECT_EQ(readFile(item.targetPath), "payload");
}

TEST_F(QueueRunTest, NetworkReturningRequeuesAPausedJobsItemsWithoutAPass)
{
    start();
    const TransferJob waiting = newJob();
    const TransferJob paused = newJob();
    // The items are enqueued already waiting for the network, so no failing run is needed to bring
    // them there.
    const TransferItem one = newItem(waiting, "one", "1", State::waitingForNetwork);
    const TransferItem two = newItem(paused, "two", "2", State::waitingForNetwork);
    queue->enqueue(waiting, {one}).get();
    queue->enqueue(paused, {two}).get();
    queue->pauseJob(paused.id);
    queue->networkBecameAvailable();
    ASSERT_TRUE(events->waitForJob(waiting.id, State::completed));
    // The paused job's item loses its waiting state but is not offered to the scheduler: it has no
    // refusal as its detail, and the job stays paused until the user resumes it.
    EXPECT_EQ(entryOf(two).state, State::queued);
    EXPECT_EQ(entryOf(two).detail, std::nullopt);
    EXPECT_EQ(queue->job(paused.id)->state, State::paused);

    // With nothing waiting, the return of the network changes nothing.
    const std::size_t published = events->events().size();
    queue->networkBecameAvailable();
    EXPECT_EQ(events->events().size(), published);
}

TEST_F(QueueRunTest, ConflictWithoutAHandlerNeedsAttention)
{
    start();
    const TransferJob job = newJob(ConflictPolicy::ask);
    const TransferItem item = newItem(job, "taken", "new");
    writeFile(item.targetPath, "old");
    queue->enqueue(job, {item}).get();
    queue->resumeJob(job.id);
    // The fixture leaves questions switched off unless a test sets `conflicts`, so the policy
    // `ask` has nobody to ask and the run's reason becomes the entry's detail.
    ASSERT_TRUE(events->waitForJob(job.id, State::needsAttention));
    EXPECT_EQ(entryOf(item).state, State::needsAttention);
    EXPECT_EQ(entryOf(item).detail, "a file already exists at " + item.targetPath);
    EXPECT_EQ(readFile(item.targetPath), "old");
}

TEST_F(QueueRunTest, SkippedItemIsCancelledAndItsEarlierPartialFileRemoved)
{
    start();
    const TransferJob job = newJob(ConflictPolicy::skip);
    const TransferItem item = newItem(job, "taken", "new");
    writeFile(item.targetPath, "old");
    // Written by hand as the remains of an earlier run: the first two of the three bytes of "new".
    writeFile(partialOf(item), "ne");
    queue->enqueue(job, {item}).get();
    queue->resumeJob(job.id);
    // A skipped item ends as cancelled, yet it does not hold its job back: a job whose only item
    // was skipped counts as completed.
    ASSERT_TRUE(events->waitForJob(job.id, State::completed));
    EXPECT_EQ(entryOf(item).state, State::cancelled);
    EXPECT_EQ(entryOf(item).detail, "skipped");
    EXPECT_FALSE(std::filesystem::exists(partialOf(item)));
    EXPECT_EQ(readFile(item.targetPath), "old");
}

TEST_F(QueueRunTest, ItemThatNeedsAttentionShowsTheRunsReason)
{
    start();
    const TransferJob job = newJob();
    TransferItem item = newItem(job, "folder", "");
    // `newItem` has put a file at the source path, which must go before a folder can take its
    // place. The run then finds something other than what was enqueued.
    std::filesystem::remove(item.sourcePath);
    std::filesystem::create_directory(item.sourcePath);
    queue->enqueue(job, {item}).get();
    queue->resumeJob(job.id);
    ASSERT_TRUE(events->waitForJob(job.id, State::needsAttention));
    EXPECT_EQ(entryOf(item).state, State::needsAttention);
    EXPECT_EQ(entryOf(item).detail, item.sourcePath + " is a folder, so it is not copied as a file");
}

class QueueConflictTest : public QueueTest {
protected:
    // The setting is made in the constructor because it has to be in place before `start()`
    // creates the queue.
    QueueConflictTest() { conflicts = TransferQueue::ConflictQuestions::asked; }

    // Two items of one job whose targets are taken, running at once.
    void startTwoConflicts()
    {
        // Two transfers per location let both items run at once, which is needed for the second to
        // meet its conflict while the first one's question is open.
        start(SchedulerLimits{4, 2, 2});
        job = newJob(ConflictPolicy::ask);
        items = {newItem(job, "a", "new a"), newItem(job, "b", "new b")};
        for (const TransferItem &item : items)
            writeFile(item.targetPath, "old");
        queue->enqueue(job, items).get();
        // Both are admitted in one pass and meet their conflicts at once; the first to end asks, and its
        // question stays open until the test answers it.
        queue->resumeJob(job.id);
        ASSERT_TRUE(events->waitForQuestions(1));
        question = events->questions().front();
        // Which run ends first is up to the threads, so the roles are taken from the question and
        // not from the order of the items. Tests must use `asking` and `parked`, not `items[0]`
        // and `items[1]`, wherever the role matters.
        asking = question.itemID == items[0].id ? items[0] : items[1];
        parked = asking.id == items[0].id ? items[1] : items[0];
        EXPECT_EQ(question.jobID, job.id);
        EXPECT_EQ(question.path, asking.targetPath);
        // Checked before the size is read through it. An `ASSERT` in this helper leaves only the
        // helper; the test that called it goes on.
        ASSERT_TRUE(question.comparison);
        // The target holds "old", three bytes; the source, "new a" or "new b", has five, so mixing
        // up the two sides would show.
        EXPECT_EQ(question.comparison->targetSize, 3);
        // The second run may end after the question was published, so the parked item is
        // recognised by its detail, which says why a queued item is passed over.
        ASSERT_TRUE(events->waitFor([&](const auto &) {
            return entryOf(parked).detail ==
                   std::optional<std::string>("waiting for a decision about another file");
        }));
        EXPECT_EQ(entryOf(parked).state, State::queued);
        EXPECT_EQ(queue->openQuestions(), std::vector<queueevent::ConflictQuestion>{question});
    }

    // The targets asked about so far, in the order of the questions. They come from the event log
    // and so include answered questions, unlike `openQuestions()`.
    std::vector<std::string> askedPaths() const
    {
        std::vector<std::string> paths;
        for (const queueevent::ConflictQuestion &asked : events->questions())
            paths.push_back(asked.path);
        return paths;
    }

    TransferJob job;
    std::vector<TransferItem> items;
    queueevent::ConflictQuestion question;
    TransferItem asking;
    TransferItem parked;
};

TEST_F(QueueConflictTest, OneQuestionPerJobAndAnAnswerForTheRestOfTheJob)
{
    startTwoConflicts();
    queue->pump(job.id);
    EXPECT_EQ(entryOf(parked).state, State::queued) << "a parked item is passed over";

    // The answer has to reach the parked item too: it is released, runs again and replaces its
    // target without a question, which is why only one path was asked about in the end.
    queue->answerConflict(question.questionID,
                          ConflictDecision(ConflictPolicy::replace, ApplyToRestOfJob::yes));
    ASSERT_TRUE(events->waitForJob(job.id, State::completed));
    EXPECT_EQ(askedPaths(), std::vector<std::string>{asking.targetPath});
    EXPECT_EQ(readFile(items[0].targetPath), "new a");
    EXPECT_EQ(readFile(items[1].targetPath), "new b");
    EXPECT_TRUE(queue->openQuestions().empty());

    // An answer to a question no longer open changes nothing.
    const std::size_t published = events->events().size();
    queue->answerConflict(question.questionID, std::nullopt);
    EXPECT_EQ(entryOf(asking).state, State::completed);
    EXPECT_EQ(events->events().size(), published);
}

TEST_F(QueueConflictTest, ReplaceIfNewerForTheRestAsksAboutFilesNeitherClearlyNewer)
{
    // Both targets were written just now, as were their sources: neither side is clearly newer, so the
    // policy chosen for the rest of the job cannot decide them, and they must come back to the user
    // instead of running again and again.
    startTwoConflicts();
    queue->answerConflict(question.questionID,
                          ConflictDecision(ConflictPolicy::replaceIfNewer, ApplyToRestOfJob::yes));
    ASSERT_TRUE(events->waitForQuestions(2));
    // Either item may be the one that asks again, so only the job is compared here and the
    // question is taken from the end of the log.
    const queueevent::ConflictQuestion again = events->questions().back();
    EXPECT_EQ(again.jobID, job.id);

    // Unlike `replaceIfNewer`, `skip` can decide every conflict, so this answer settles both items
    // and the targets keep their old contents.
    queue->answerConflict(again.questionID, ConflictDecision(ConflictPolicy::skip, ApplyToRestOfJob::yes));
    ASSERT_TRUE(events->waitForJob(job.id, State::completed));
    EXPECT_EQ(readFile(items[0].targetPath), "old");
    EXPECT_EQ(readFile(items[1].targetPath), "old");
    EXPECT_TRUE(queue->openQuestions().empty());
}

TEST_F(QueueConflictTest, NoDecisionLeavesTheAskingItemWaitingAndReleasesTheParkedOne)
{
    startTwoConflicts();
    queue->answerConflict(question.questionID, std::nullopt);
    // Released, the parked item runs again and asks its own question.
    ASSERT_TRUE(events->waitForQuestions(2));
    const queueevent::ConflictQuestion second = events->questions()[1];
    EXPECT_EQ(second.itemID, parked.id);
    EXPECT_NE(second.questionID, question.questionID);
    // An answer without a decision does not settle the conflict: the item keeps its state, and its
    // detail now names the file that still needs one. Only the place for the job's single open
    // question is freed.
    EXPECT_EQ(entryOf(asking).state, State::needsAttention);
    EXPECT_EQ(entryOf(asking).detail, "waiting for a decision about " + asking.targetPath);
    queue->answerConflict(second.questionID, std::nullopt);
    // The job settles only now: until the second question was closed, the parked item could still
    // have run.
    ASSERT_TRUE(events->waitForJob(job.id, State::needsAttention));
    EXPECT_EQ(askedPaths(), (std::vector<std::string>{asking.targetPath, parked.targetPath}));
    EXPECT_EQ(entryOf(parked).state, State::needsAttention);
    EXPECT_EQ(readFile(items[0].targetPath), "old");
}

TEST_F(QueueConflictTest, AnswerForAPausedJobIsDropped)
{
    startTwoConflicts();
    queue->pauseJob(job.id);
    // The answer is meant for the rest of the job on purpose. Had it been recorded despite the
    // pause, the resumed job would replace both files without asking, and the second question
    // below would never come.
    queue->answerConflict(question.questionID,
                          ConflictDecision(ConflictPolicy::replace, ApplyToRestOfJob::yes));
    EXPECT_TRUE(queue->openQuestions().empty());
    EXPECT_EQ(queue->job(job.id)->state, State::paused);
    // Resumed, the asking item (still as its run left it) runs again and asks again: no policy was recorded.
    queue->resumeJob(job.id);
    ASSERT_TRUE(events->waitForQuestions(2));
    EXPECT_EQ(readFile(asking.targetPath), "old");
}

} // namespace
} // namespace corvane::test
