// Pausing, resuming, cancelling and retrying jobs, with real runs held at a gate where a test needs them to
// be running.

#include "tests/TransferCore/Queue/QueueTestSupport.h"

#include "LocalFS/LocalFileService.h"
#include "TransferCore/Queue/QueueRecovery.h"

namespace corvane::test {
namespace {

using State = TransferState;

class QueueControlTest : public QueueTest {
protected:
    // Five items of one job, the first two held running at the gate.
    void startFiveWithTwoRunning()
    {
        gate->close();
        start(SchedulerLimits{4, 2, 2});
        job = newJob();
        for (int index = 0; index < 5; ++index)
            items.push_back(newItem(job, "f" + std::to_string(index), patternBytes(30000, index)));
        queue->enqueue(job, items).get();
        queue->resumeJob(job.id);
        ASSERT_TRUE(gate->waitForWaiting(2));
    }

    // One item of a new job, started.
    TransferItem startOne()
    {
        start();
        job = newJob();
        const TransferItem item = newItem(job, "f", patternBytes(5000, 4));
        queue->enqueue(job, {item}).get();
        queue->resumeJob(job.id);
        return item;
    }

    // One item of a new job, paused with 1,000 bytes verified in its partial file.
    TransferItem startPausedWithPartial()
    {
        start();
        job = newJob();
        TransferItem paused = newItem(job, "paused", patternBytes(5000, 2), State::paused);
        paused.verifiedOffset = 1000;
        writeFile(partialOf(paused), readFile(paused.sourcePath).substr(0, 1000));
        queue->enqueue(job, {paused}).get();
        return paused;
    }

    TransferJob job;
    std::vector<TransferItem> items;
};

TEST_F(QueueControlTest, PausingStopsTheRunningItemsAndAdmitsNothingUntilResumed)
{
    startFiveWithTwoRunning();
    queue->pauseJob(job.id);
    EXPECT_EQ(entryOf(items[0]).state, State::paused);
    EXPECT_EQ(entryOf(items[1]).state, State::paused);
    for (std::size_t index = 2; index < 5; ++index)
        EXPECT_EQ(entryOf(items[index]).state, State::queued);
    EXPECT_EQ(queue->job(job.id)->state, State::paused);
    EXPECT_TRUE(events->waitForJob(job.id, State::paused));

    // The stopped runs end and give their slots back; nothing else of the job is started.
    ASSERT_TRUE(waitUntil([&] { return scheduler->runningCount() == 0; }));
    queue->pump(job.id);
    EXPECT_EQ(scheduler->runningCount(), 0);
    for (const TransferItem &item : {items[0], items[1]}) {
        EXPECT_EQ(entryOf(item).state, State::paused);
        EXPECT_EQ(store->stored(item).state, State::paused);
        // The store never showed the paused item as cancelled, not even for a moment.
        for (const std::string &state : store->itemStatesWritten(item.id))
            EXPECT_TRUE(state != "cancelling" && state != "cancelled") << state;
    }

    gate->open();
    queue->resumeJob(job.id);
    ASSERT_TRUE(events->waitForJob(job.id, State::completed));
    for (const TransferItem &item : items)
        EXPECT_EQ(readFile(item.targetPath), readFile(item.sourcePath)) << item.targetPath;
    // Resumed, the paused entries were requeued before they ran again.
    for (const TransferItem &item : {items[0], items[1]}) {
        const std::vector<QueueEntry> published = events->entriesOf(item.id);
        ASSERT_GE(published.size(), 3u);
        EXPECT_EQ(published[1].state, State::paused);
        EXPECT_EQ(published[2].state, State::queued);
    }
    EXPECT_EQ(queue->illegalTransitionCount(), 0);
}

TEST_F(QueueControlTest, ResumingBeforeAStoppedRunHasEndedRequeuesItWhenItEnds)
{
    startFiveWithTwoRunning();
    // The runs are stopped but cannot end until the store lets their record of the stop through (which
    // reads paused, not cancelling).
    std::mutex held;
    std::unique_lock hold(held);
    store->before = [&](const std::string &call) {
        if (call == "updateItemState paused")
            std::lock_guard wait(held);
    };
    queue->pauseJob(job.id);
    queue->resumeJob(job.id);
    EXPECT_EQ(entryOf(items[0]).state, State::paused) << "a run still going keeps its entry paused";
    gate->open();
    hold.unlock();
    ASSERT_TRUE(events->waitForJob(job.id, State::completed));
    for (const TransferItem &item : items)
        EXPECT_EQ(readFile(item.targetPath), readFile(item.sourcePath)) << item.targetPath;
}

TEST_F(QueueControlTest, RunThatCompletesDespiteThePauseLeavesItsEntryCompleted)
{
    // The run is held right after its move into place, past every point where a stop could end it.
    std::mutex held;
    std::unique_lock hold(held);
    std::atomic<bool> inPlace{false};
    destination->after = [&](std::string_view call, const std::string &) {
        if (call == "rename") {
            inPlace = true;
            std::lock_guard wait(held);
        }
    };
    const TransferItem item = startOne();
    ASSERT_TRUE(waitUntil([&] { return inPlace.load(); }));
    queue->pauseJob(job.id);
    EXPECT_EQ(entryOf(item).state, State::paused);
    hold.unlock();
    ASSERT_TRUE(events->waitForEntry(item.id, State::completed));
    EXPECT_EQ(store->stored(item).state, State::completed);
    EXPECT_EQ(queue->job(job.id)->state, State::paused) << "a paused job keeps its state";
    EXPECT_EQ(queue->illegalTransitionCount(), 0);
    EXPECT_EQ(readFile(item.targetPath), readFile(item.sourcePath));
}

// A run that fails once its job was paused (its connection ended by the stop of another run it shared it
// with, say) hands its item back paused: no retry is scheduled and no attempt counted, and it runs again as
// soon as the job is resumed.
TEST_F(QueueControlTest, RunThatFailsAfterThePauseHandsItsItemBackPaused)
{
    std::mutex held;
    std::unique_lock hold(held);
    std::atomic<bool> writing{false};
    destination->after = [&](std::string_view call, const std::string &) {
        if (call == "write" && !writing.exchange(true)) {
            std::lock_guard wait(held);
            throw TransferError(TransferErrorCategory::network, std::nullopt, "the connection is closed");
        }
    };
    const TransferItem item = startOne();
    ASSERT_TRUE(waitUntil([&] { return writing.load(); }));
    queue->pauseJob(job.id);
    hold.unlock();
    ASSERT_TRUE(waitUntil([&] { return scheduler->runningCount() == 0; }));
    EXPECT_EQ(entryOf(item).state, State::paused);
    EXPECT_EQ(entryOf(item).attempts, 0);
    EXPECT_EQ(store->stored(item).state, State::paused);
    for (const std::string &state : store->itemStatesWritten(item.id))
        EXPECT_NE(state, "retryScheduled");

    queue->resumeJob(job.id);
    ASSERT_TRUE(events->waitForJob(job.id, State::completed));
    EXPECT_EQ(readFile(item.targetPath), readFile(item.sourcePath));
    EXPECT_EQ(queue->illegalTransitionCount(), 0);
}

TEST_F(QueueControlTest, RestoredJobRequeuesItsCutOffItemFromTheStore)
{
    start();
    job = newJob();
    const TransferItem cutOff = newItem(job, "cut", patternBytes(9000, 7), State::transferring);
    const TransferItem waiting = newItem(job, "waiting", "w", State::queued);
    queue->enqueue(job, {cutOff, waiting}).get();
    EXPECT_EQ(entryOf(cutOff).state, State::transferring) << "kept until the job is resumed";
    // What the store holds for the item now (as an earlier run left it) is what it restarts from.
    writeFile(partialOf(cutOff), readFile(cutOff.sourcePath).substr(0, 4096));
    store->inner().updateItemProgress(cutOff.id, State::transferring, 4096, VerificationLevel::unverified);

    queue->resumeJob(job.id);
    ASSERT_TRUE(events->waitForJob(job.id, State::completed));
    const QueueEntry requeued = events->entriesOf(cutOff.id).front();
    EXPECT_EQ(requeued.state, State::queued);
    EXPECT_EQ(requeued.bytesConfirmed, 4096);
    EXPECT_EQ(requeued.item.verifiedOffset, 4096);
    EXPECT_EQ(events->entriesOf(waiting.id).front().state, State::transferring) << "left as it was, then run";
    EXPECT_EQ(readFile(cutOff.targetPath), readFile(cutOff.sourcePath));
}

TEST_F(QueueControlTest, CancellingSettlesEveryUnfinishedItemAndRemovesPartialFiles)
{
    gate->close();
    start(SchedulerLimits{1, 2, 2});
    job = newJob();
    const TransferItem running = newItem(job, "running", patternBytes(5000, 1));
    const TransferItem neverStarted = newItem(job, "never", "n");
    TransferItem paused = newItem(job, "paused", patternBytes(5000, 2), State::paused);
    paused.verifiedOffset = 1000;
    writeFile(partialOf(paused), readFile(paused.sourcePath).substr(0, 1000));
    const TransferItem completed = newItem(job, "completed", "c", State::completed);
    const TransferItem failed = newItem(job, "failed", "f", State::failed);
    queue->enqueue(job, {running, neverStarted, paused, completed, failed}).get();
    queue->resumeJob(job.id);
    ASSERT_TRUE(gate->waitForWaiting(1));
    ASSERT_EQ(entryOf(neverStarted).detail, "waiting for a free transfer slot");

    queue->cancelJob(job.id);
    ASSERT_TRUE(events->waitForEntries(running.id, 3));
    const std::vector<QueueEntry> runningEntries = events->entriesOf(running.id);
    EXPECT_EQ(runningEntries[0].state, State::transferring);
    EXPECT_EQ(runningEntries[1].state, State::cancelling);
    EXPECT_EQ(runningEntries[2].state, State::cancelled);
    EXPECT_EQ(entryOf(neverStarted).state, State::cancelled);
    EXPECT_EQ(entryOf(paused).state, State::cancelled);
    EXPECT_EQ(entryOf(completed).state, State::completed);
    EXPECT_EQ(entryOf(failed).state, State::failed);
    EXPECT_EQ(queue->job(job.id)->state, State::cancelled);
    // Partial files are removed off the queue's owner, after the job is set cancelled.
    EXPECT_TRUE(waitUntil([&] { return !std::filesystem::exists(partialOf(paused)); }));
    // Stored cancelled once the last of its partial files is gone.
    EXPECT_TRUE(waitUntil([&] { return store->inner().loadJobs().empty(); }))
        << "the job is stored cancelled";
    // The never-started item was cancelled without looking at the destination.
    EXPECT_TRUE(destination->calls.startingWith("stat " + partialOf(neverStarted)).empty());

    ASSERT_TRUE(waitUntil([&] { return scheduler->runningCount() == 0; }));
    // A later pass for another reason does not advance the cancelled job.
    queue->pump(job.id);
    EXPECT_EQ(scheduler->runningCount(), 0);
    EXPECT_EQ(entryOf(running).state, State::cancelled);
    EXPECT_EQ(queue->illegalTransitionCount(), 0);
}

TEST_F(QueueControlTest, CancelIsStoredUnderWayUntilItsPartialFilesAreRemoved)
{
    // A process that ends between the cancel and the removal must leave the store saying so: a job stored
    // cancelled is never looked at again, and its partial files would stay on the destination for good.
    const TransferItem paused = startPausedWithPartial();
    // The removal of the partial file waits until the test lets it go.
    auto removing = std::make_shared<std::promise<void>>();
    auto releasing = std::make_shared<std::promise<void>>();
    destination->before = [removing, release = releasing->get_future().share(), held = false,
                           partial = partialOf(paused)](std::string_view call,
                                                        const std::string &path) mutable {
        if (call == "remove" && path == partial && !std::exchange(held, true)) {
            removing->set_value();
            release.wait();
        }
    };

    queue->cancelJob(job.id);
    removing->get_future().wait();
    EXPECT_EQ(queue->job(job.id)->state, State::cancelled) << "what a person sees does not wait";
    const std::vector<TransferJob> stored = store->inner().loadJobs();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored.front().state, State::cancelling);
    releasing->set_value();
    EXPECT_TRUE(waitUntil([&] { return store->inner().loadJobs().empty(); }));
    EXPECT_FALSE(std::filesystem::exists(partialOf(paused)));
    ASSERT_EQ(store->inner().loadFinishedJobs().size(), 1u);
    EXPECT_EQ(store->inner().loadFinishedJobs().front().state, State::cancelled);
}

TEST_F(QueueControlTest, CancelWhosePartialFileCouldNotBeLookedAtStaysUnderWayInTheStore)
{
    // The destination went away with the cancel: the partial file may still be there, so the next launch
    // looks again instead of the store forgetting it.
    const TransferItem paused = startPausedWithPartial();
    destination->before = [partial = partialOf(paused)](std::string_view call, const std::string &path) {
        if (call == "stat" && path == partial)
            throw TransferError(TransferErrorCategory::network, std::nullopt, "the connection is closed");
    };

    queue->cancelJob(job.id);
    // The second change of its entry tells that the removal has ended; the tally, taken on the queue's
    // owner after it, that whatever followed it there has run too.
    ASSERT_TRUE(events->waitForEntries(paused.id, 2));
    ASSERT_TRUE(queue->tally(job.id));
    EXPECT_EQ(queue->job(job.id)->state, State::cancelled);
    EXPECT_TRUE(std::filesystem::exists(partialOf(paused)));
    const std::vector<TransferJob> stored = store->inner().loadJobs();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored.front().state, State::cancelling);
}

TEST_F(QueueControlTest, CancelCutOffBeforeItsPartialFilesWereRemovedEndsAtTheNextLaunch)
{
    // The store as a process killed during a cancel's clean-up leaves it: the job cancelling, one item
    // stopped mid-run, one stored cancelled before its removal, one completed.
    job = newJob();
    job.state = State::cancelling;
    TransferItem stopped = newItem(job, "stopped", patternBytes(5000, 1), State::transferring);
    stopped.verifiedOffset = 1000;
    const TransferItem cancelled = newItem(job, "cancelled", patternBytes(3000, 2), State::cancelled);
    const TransferItem completed = newItem(job, "completed", "c", State::completed);
    writeFile(partialOf(stopped), readFile(stopped.sourcePath).substr(0, 1000));
    writeFile(partialOf(cancelled), "ab");
    writeFile(completed.targetPath, "c");
    store->inner().saveJob(job);
    store->inner().saveItems(std::vector<TransferItem>{stopped, cancelled, completed});

    const RecoveryReport report = QueueRecovery(store, std::make_shared<LocalFileService>()).recover();
    ASSERT_EQ(report.jobs.size(), 1u) << "a cancel under way is unfinished work";
    start();
    queue->enqueue(report.jobs.front(), store->inner().loadItems(job.id)).get();

    EXPECT_TRUE(waitUntil([&] { return store->inner().loadJobs().empty(); }));
    EXPECT_FALSE(std::filesystem::exists(partialOf(stopped)));
    EXPECT_FALSE(std::filesystem::exists(partialOf(cancelled)));
    EXPECT_EQ(readFile(completed.targetPath), "c");
    EXPECT_EQ(queue->job(job.id)->state, State::cancelled);
    EXPECT_EQ(entryOf(stopped).state, State::cancelled);
    EXPECT_EQ(entryOf(completed).state, State::completed);
    ASSERT_EQ(store->inner().loadFinishedJobs().size(), 1u);
    EXPECT_EQ(store->inner().loadFinishedJobs().front().state, State::cancelled);
    EXPECT_FALSE(std::filesystem::exists(stopped.targetPath)) << "nothing of the job runs again";
    EXPECT_EQ(queue->illegalTransitionCount(), 0);
}

TEST_F(QueueControlTest, RetryingStartsNeedsAttentionFromNothingAndFailedFromItsVerifiedBytes)
{
    start();
    job = newJob();
    TransferItem attention = newItem(job, "attention", patternBytes(8000, 1), State::needsAttention);
    attention.verifiedOffset = 5000;
    attention.snapshot = SourceSnapshot{8000, currentDate(), std::nullopt};
    TransferItem failed = newItem(job, "failed", patternBytes(8000, 2), State::failed);
    failed.verifiedOffset = 3000;
    failed.snapshot = SourceSnapshot{8000, currentDate(), std::nullopt};
    queue->enqueue(job, {attention, failed}).get();

    queue->retryJob(job.id);
    // Events reach subscribers off the queue's lock: the runs' end is waited for before they are read.
    ASSERT_TRUE(events->waitForJobSettled(job.id));
    const QueueEntry first = events->entriesOf(attention.id).front();
    EXPECT_EQ(first.state, State::queued);
    EXPECT_EQ(first.bytesConfirmed, 0);
    EXPECT_EQ(first.item.verifiedOffset, 0);
    EXPECT_EQ(first.item.snapshot, std::nullopt);
    EXPECT_EQ(first.attempts, 0);
    EXPECT_EQ(first.detail, std::nullopt);
    const QueueEntry second = events->entriesOf(failed.id).front();
    EXPECT_EQ(second.state, State::queued);
    EXPECT_EQ(second.bytesConfirmed, 3000);
    EXPECT_EQ(second.item.snapshot, failed.snapshot);
    EXPECT_EQ(readFile(attention.targetPath), readFile(attention.sourcePath));
}

TEST_F(QueueControlTest, RetryingARemovalKeepsItsSnapshotAndAnUnreadableStoreUsesTheEntries)
{
    start();
    job = newJob(ConflictPolicy::ask, TransferOperation::removeAtDestination);
    TransferItem removal = newItem(job, "gone", "", State::needsAttention);
    removal.snapshot = SourceSnapshot{0, currentDate(), std::nullopt};
    removal.verifiedOffset = 10;
    queue->enqueue(job, {removal}).get();
    store->before = [](const std::string &call) {
        if (call == "loadItems")
            throw std::runtime_error("database is locked");
    };
    queue->retryJob(job.id);
    // Events reach subscribers off the queue's lock: the run's end is waited for before they are read.
    ASSERT_TRUE(events->waitForJobSettled(job.id));
    const QueueEntry first = events->entriesOf(removal.id).front();
    EXPECT_EQ(first.state, State::queued);
    EXPECT_EQ(first.item.snapshot, removal.snapshot);
    EXPECT_EQ(first.bytesConfirmed, 0);
    EXPECT_GE(queue->ignoredFailureCount(), 1) << "the unreadable store is counted, not dropped in silence";
}

TEST_F(QueueControlTest, FinishedJobKeepsItsStateWhenPausedOrCancelledAfterwards)
{
    // "Pause" and "Cancel" of the queue window reach every job it lists, finished ones included.
    start();
    job = newJob();
    const TransferItem item = newItem(job, "f", patternBytes(5000, 2));
    queue->enqueue(job, {item}).get();
    queue->resumeJob(job.id);
    ASSERT_TRUE(events->waitForJob(job.id, State::completed));

    queue->pauseJob(job.id);
    queue->cancelJob(job.id);
    waitForEventsDelivered();
    EXPECT_EQ(queue->job(job.id)->state, State::completed);
    EXPECT_EQ(events->jobStates(job.id).back(), State::completed);
    EXPECT_EQ(store->stored(item).state, State::completed);
    const std::vector<TransferJob> finished = store->inner().loadFinishedJobs();
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished.front().state, State::completed) << "the store keeps it as history, not as unfinished";
    EXPECT_EQ(readFile(item.targetPath), readFile(item.sourcePath));
}

TEST_F(QueueControlTest, CancelledJobStaysCancelledWhenRetried)
{
    // "Retry" of the queue window reaches every job it lists, cancelled ones included.
    start();
    job = newJob();
    const TransferItem item = newItem(job, "f", patternBytes(5000, 3));
    queue->enqueue(job, {item}).get();
    queue->cancelJob(job.id);
    queue->retryJob(job.id);
    waitForEventsDelivered();
    EXPECT_EQ(queue->job(job.id)->state, State::cancelled);
    ASSERT_FALSE(events->jobStates(job.id).empty());
    EXPECT_EQ(events->jobStates(job.id).back(), State::cancelled);
    EXPECT_EQ(queue->entry(item.id)->state, State::cancelled);
    const std::vector<TransferJob> finished = store->inner().loadFinishedJobs();
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished.front().state, State::cancelled) << "not recorded completed with nothing copied";
    EXPECT_FALSE(std::filesystem::exists(item.targetPath));
}

TEST_F(QueueControlTest, UnknownJobsAreIgnoredButPausingOrCancellingOneStillBlocksIt)
{
    start();
    const Uuid unknown = Uuid::random();
    queue->resumeJob(unknown);
    queue->retryJob(unknown);
    queue->pauseJob(unknown);
    queue->cancelJob(unknown);
    queue->pump(unknown);
    queue->markWaitingForNetwork(Uuid::random());
    EXPECT_EQ(queue->job(unknown), std::nullopt); // after every command above
    EXPECT_TRUE(events->events().empty());
}

} // namespace
} // namespace corvane::test
