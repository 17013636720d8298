// The queue as one owner: commands return at once whatever the store is doing, one ordered event stream
// carries entries, jobs, progress and questions to a listener on another thread, progress is coalesced per
// item, and closing the queue with a question open is prompt and leaves the item to be resumed.

#include "tests/TransferCore/Queue/QueueTestSupport.h"

#include "TransferCore/Queue/QueueProgress.h"
#include "TransferCore/Queue/QueueRecovery.h"

#include <future>

namespace corvane::test {
namespace {

using State = TransferState;
using namespace std::chrono_literals;

class QueueOwnerTest : public QueueTest {};

TEST_F(QueueOwnerTest, EveryCommandReturnsAtOnceWhileTheStoreIsHeld)
{
    start();
    const TransferJob job = newJob();
    const TransferItem item = newItem(job, "f", "data");
    queue->enqueue(job, {item}).get();

    // Every store call blocks until the test lets the store go.
    std::mutex held;
    std::unique_lock hold(held);
    store->before = [&](const std::string &) { std::lock_guard wait(held); };
    auto commands = std::async(std::launch::async, [&] {
        const TransferJob other = newJob();
        std::future<void> enqueued = queue->enqueue(other, {newItem(other, "g", "more")});
        queue->resumeJob(job.id);
        queue->pauseJob(job.id);
        queue->pauseAll();
        queue->requeueJobItems(job.id);
        queue->retryJob(job.id);
        queue->markWaitingForNetwork(item.id);
        queue->networkBecameAvailable();
        queue->pump(job.id);
        queue->answerConflict(1, std::nullopt);
        queue->cancelJob(job.id);
        return enqueued;
    });
    ASSERT_EQ(commands.wait_for(patience), std::future_status::ready) << "a command waited for the store";
    std::future<void> enqueued = commands.get();
    EXPECT_EQ(enqueued.wait_for(0s), std::future_status::timeout) << "the enqueue itself waits";
    hold.unlock();
    enqueued.get();
    EXPECT_EQ(queue->job(job.id)->state, State::cancelled);
    // Closed here, while the store's hook and the mutex it uses still exist.
    events.reset();
    release(queue);
}

TEST_F(QueueOwnerTest, OneOrderedStreamReachesAListenerOnItsOwnThread)
{
    configuration.chunkSize = 1024;
    // Each chunk of the big file takes a moment, so its run reports progress more than once.
    source->before = [](std::string_view call, const std::string &path) {
        if (call == "read" && path.ends_with("/big"))
            std::this_thread::sleep_for(2ms); // the scenario: a slow chunk
    };
    conflicts = TransferQueue::ConflictQuestions::asked;
    start(SchedulerLimits{1, 1, 1});
    const TransferJob job = newJob();
    const TransferItem big = newItem(job, "big", patternBytes(400 * 1024, 5));
    const TransferItem taken = newItem(job, "taken", "new");
    writeFile(taken.targetPath, "old");

    std::mutex mutex;
    std::vector<std::pair<std::thread::id, QueueEvent>> heard;
    ListenerToken token = queue->subscribe([&](const QueueEvent &event) {
        std::lock_guard lock(mutex);
        heard.emplace_back(std::this_thread::get_id(), event);
    });
    queue->enqueue(job, {big, taken}).get();
    queue->resumeJob(job.id);
    ASSERT_TRUE(events->waitForQuestions(1));
    queue->answerConflict(events->questions().front().questionID,
                          ConflictDecision(ConflictPolicy::replace, ApplyToRestOfJob::no));
    ASSERT_TRUE(events->waitForJob(job.id, State::completed));
    // The listener here hears each event after the event log does.
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard lock(mutex);
        return !heard.empty() && std::holds_alternative<queueevent::JobChanged>(heard.back().second) &&
               std::get<queueevent::JobChanged>(heard.back().second).state == State::completed;
    }));
    token.unsubscribe();

    // What the listener heard, as one line each.
    std::vector<std::string> lines;
    std::int64_t lastBytes = -1;
    std::size_t progressReports = 0;
    for (const auto &[thread, event] : heard) {
        EXPECT_NE(thread, std::this_thread::get_id());
        EXPECT_EQ(thread, heard.front().first) << "one event thread";
        if (const auto *change = std::get_if<queueevent::EntryChanged>(&event)) {
            lines.push_back(std::filesystem::path(change->entry.item.targetPath).filename().string() + " " +
                            std::string(toString(change->entry.state)));
        } else if (const auto *jobChange = std::get_if<queueevent::JobChanged>(&event)) {
            lines.push_back("job " + std::string(toString(jobChange->state)));
        } else if (const auto *progress = std::get_if<queueevent::Progress>(&event)) {
            EXPECT_EQ(progress->jobID, job.id);
            if (progress->itemID != big.id) {
                EXPECT_EQ(progress->itemID, taken.id);
                lines.push_back("taken progress");
                continue;
            }
            EXPECT_EQ(progress->totalBytes, big.totalBytes);
            EXPECT_GE(progress->bytesConfirmed, lastBytes) << "progress never goes back";
            lastBytes = progress->bytesConfirmed;
            if (progressReports++ == 0)
                lines.push_back("big progress");
        } else if (const auto *question = std::get_if<queueevent::ConflictQuestion>(&event)) {
            lines.push_back("question " + std::filesystem::path(question->path).filename().string());
        }
    }
    // One slot: the big file's bytes move first and alone (the taken one is told why it waits); once they
    // are written the taken one starts while the big one finishes, asks, is answered, and runs again. Its
    // three bytes make one chunk, reported once. When the big one completes meanwhile is up to its disk.
    const auto bigCompleted = std::ranges::find(lines, "big completed");
    ASSERT_NE(bigCompleted, lines.end());
    EXPECT_GT(bigCompleted - lines.begin(), std::ranges::find(lines, "big progress") - lines.begin());
    lines.erase(bigCompleted);
    EXPECT_EQ(lines, (std::vector<std::string>{"job transferring", "big transferring", "taken queued",
                                               "big progress", "taken transferring", "question taken",
                                               "taken queued", "taken transferring", "taken progress",
                                               "taken completed", "job completed"}));
    // 400 chunks over at least 0.8 s, reported a few times a second.
    EXPECT_GE(progressReports, 2u);
    EXPECT_LE(progressReports, 400u / 10);
    EXPECT_EQ(readFile(taken.targetPath), "new");
}

TEST(QueueProgressTest, PassesOnTheFirstReportOfEachItemAndThenOnePerInterval)
{
    QueueProgress sink(std::chrono::milliseconds(200));
    std::vector<transferevent::Progress> passed;
    sink.connect([&](const transferevent::Progress &report) { passed.push_back(report); });
    const Uuid one = Uuid::random();
    const Uuid two = Uuid::random();
    sink.receive(transferevent::Progress{one, 10, 100});
    sink.receive(transferevent::Progress{one, 20, 100}); // within the interval: dropped
    sink.receive(transferevent::Progress{two, 5, std::nullopt});
    sink.receive(transferevent::Finished{one, VerificationLevel::sizeChecked}); // no progress: dropped
    std::this_thread::sleep_for(250ms); // past the sink's interval: time is what is checked
    sink.receive(transferevent::Progress{one, 30, 100});
    sink.forget(two);
    sink.receive(transferevent::Progress{two, 1, std::nullopt}); // a new run reports at once
    sink.connect(nullptr);
    std::this_thread::sleep_for(250ms); // past the sink's interval: time is what is checked
    sink.receive(transferevent::Progress{one, 40, 100});
    EXPECT_EQ(passed, (std::vector<transferevent::Progress>{
                          {one, 10, 100}, {two, 5, std::nullopt}, {one, 30, 100}, {two, 1, std::nullopt}}));
}

// A run's word that its data is written frees a transfer slot: it is not held up by another run's report
// still being passed on, and a connect waits for both.
TEST(QueueProgressTest, PassesOnDataWrittenWhileAnotherReportIsBeingPassedOn)
{
    QueueProgress sink;
    std::promise<void> reportEntered;
    std::promise<void> releaseReport;
    std::shared_future<void> released = releaseReport.get_future().share();
    std::promise<Uuid> written;
    sink.connect(
        [&](const transferevent::Progress &) {
            reportEntered.set_value();
            released.wait();
        },
        [&](const transferevent::DataWritten &done) { written.set_value(done.operationID); });
    const Uuid reporting = Uuid::random();
    const Uuid finished = Uuid::random();
    std::thread other([&] { sink.receive(transferevent::Progress{reporting, 10, 100}); });
    reportEntered.get_future().wait();
    std::future<Uuid> passed = written.get_future();
    sink.receive(transferevent::DataWritten{finished, Uuid::random()});
    EXPECT_EQ(passed.wait_for(0s), std::future_status::ready);
    auto connected = std::async(std::launch::async, [&] { sink.connect(nullptr); });
    EXPECT_EQ(connected.wait_for(100ms), std::future_status::timeout); // the report is still being passed on
    releaseReport.set_value();
    other.join();
    connected.get();
    EXPECT_EQ(passed.get(), finished);
}

TEST_F(QueueOwnerTest, ClosingWithAQuestionOpenIsPromptAndTheItemComesBackAfterARestart)
{
    conflicts = TransferQueue::ConflictQuestions::asked;
    start(SchedulerLimits{4, 2, 2});
    const TransferJob job = newJob();
    const TransferItem taken = newItem(job, "taken", "new");
    const TransferItem running = newItem(job, "running", patternBytes(50000, 3));
    writeFile(taken.targetPath, "old");
    // The taken file's run asks; the other is held at the gate, running.
    source->before = [&](std::string_view call, const std::string &path) {
        if (call == "openReader" && path == running.sourcePath)
            gate->close();
    };
    queue->enqueue(job, {taken, running}).get();
    queue->resumeJob(job.id);
    ASSERT_TRUE(events->waitForQuestions(1));
    ASSERT_TRUE(gate->waitForWaiting(1));

    // Closing does not wait for the question (which nobody answers); a hang fails here, not in a timeout.
    events.reset();
    auto closing = std::async(std::launch::async, [&] { queue.reset(); });
    ASSERT_EQ(closing.wait_for(patience), std::future_status::ready) << "closing waited for the question";

    // The stopped run recorded its item paused, never cancelled; the asking one is as its run left it.
    EXPECT_EQ(store->stored(running).state, State::paused);
    for (const std::string &state : store->itemStatesWritten(running.id))
        EXPECT_TRUE(state != "cancelling" && state != "cancelled") << state;
    EXPECT_EQ(store->stored(taken).state, State::needsAttention);

    // The next launch: recovery, then a queue restored from the store; the user retries, is asked again,
    // and the job completes.
    const RecoveryReport report = QueueRecovery(store, std::make_shared<LocalFileService>()).recover();
    ASSERT_EQ(report.jobs.size(), 1u);
    EXPECT_EQ(report.jobs.front().state, State::paused);
    gate->open();
    source->before = nullptr;
    start();
    queue->enqueue(report.jobs.front(), store->inner().loadItems(job.id)).get();
    queue->resumeJob(job.id);
    ASSERT_TRUE(events->waitForJob(job.id, State::needsAttention));
    EXPECT_EQ(readFile(running.targetPath), readFile(running.sourcePath));
    queue->retryJob(job.id);
    ASSERT_TRUE(events->waitForQuestions(1));
    queue->answerConflict(events->questions().front().questionID,
                          ConflictDecision(ConflictPolicy::replace, ApplyToRestOfJob::no));
    ASSERT_TRUE(events->waitForJob(job.id, State::completed));
    EXPECT_EQ(readFile(taken.targetPath), "new");
}

TEST_F(QueueOwnerTest, PauseAllPausesTheJobsStillAtWork)
{
    gate->close();
    start();
    const TransferJob working = newJob();
    const TransferJob done = newJob();
    const TransferJob waiting = newJob();
    const TransferItem item = newItem(working, "w", "w");
    queue->enqueue(working, {item}).get();
    queue->enqueue(done, {newItem(done, "d", "d", State::completed)}).get();
    queue->enqueue(waiting, {newItem(waiting, "q", "q")}).get();
    queue->resumeJob(working.id);
    queue->pump(done.id);
    ASSERT_TRUE(gate->waitForWaiting(1));

    queue->pauseAll();
    EXPECT_EQ(queue->job(working.id)->state, State::paused);
    EXPECT_EQ(entryOf(item).state, State::paused);
    EXPECT_EQ(queue->job(done.id)->state, State::completed) << "a settled job keeps its state";
    EXPECT_EQ(queue->job(waiting.id)->state, State::paused) << "enqueued, never started";
}

} // namespace
} // namespace corvane::test
