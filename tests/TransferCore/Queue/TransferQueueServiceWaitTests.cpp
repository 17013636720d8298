// A run whose destination's service is still being made (its connect waiting for a person's answer): the run
// ends at once, its item waits parked with no thread, nothing more is admitted, and the wait's end either
// lets the items run or hands the connect's failure to the parked ones.

#include "tests/TransferCore/Queue/QueueTestSupport.h"

#include <mutex>

namespace corvane::test {
namespace {

using State = TransferState;

// The destination's provider while a connect is under way: every service() throws ServiceNotReady until the
// test settles the connect; after that it gives the service.
class PendingProvider final : public FileServiceProvider {
public:
    explicit PendingProvider(std::shared_ptr<FileService> service) : service_(std::move(service)) {}

    std::shared_ptr<FileService> service(std::stop_token) override
    {
        std::lock_guard guard(lock_);
        ++asked_;
        if (settled_)
            return service_;
        throw ServiceNotReady("waiting for the connection to Test server",
                              [this](ServiceNotReady::Ready ready) {
                                  std::unique_lock guard(lock_);
                                  if (!settled_) {
                                      waiting_.push_back(std::move(ready));
                                      return;
                                  }
                                  guard.unlock();
                                  ready(failure_);
                              });
    }

    void invalidate(const std::shared_ptr<FileService> &) noexcept override {}

    // The connect ends: with the service, or with `failure` for the runs that waited for it.
    void settle(std::exception_ptr failure)
    {
        std::vector<ServiceNotReady::Ready> waiting;
        {
            std::lock_guard guard(lock_);
            settled_ = true;
            failure_ = failure;
            waiting.swap(waiting_);
        }
        for (const auto &ready : waiting)
            ready(failure);
    }

    int asked() const
    {
        std::lock_guard guard(lock_);
        return asked_;
    }

    std::size_t waiting() const
    {
        std::lock_guard guard(lock_);
        return waiting_.size();
    }

private:
    mutable std::mutex lock_;
    std::shared_ptr<FileService> service_;
    bool settled_ = false;
    std::exception_ptr failure_;
    std::vector<ServiceNotReady::Ready> waiting_;
    int asked_ = 0;
};

class QueueServiceWaitTest : public QueueTest {
protected:
    // The queue with `pending` as its destination's provider.
    void startQueue()
    {
        // One run at a time: without the wait's hold, the slot its run gave back would admit the next item.
        scheduler = std::make_shared<TransferScheduler>(SchedulerLimits{.transfersPerEndpoint = 1});
        queue = TransferQueue::create(
            scheduler,
            [this](std::shared_ptr<StateStore> queueStore, std::shared_ptr<EventSink> progress) {
                return TransferExecutor(std::make_shared<StaticFileServiceProvider>(source), pending,
                                        thisMachineOnly, std::move(queueStore), std::move(progress),
                                        configuration);
            },
            store, RetryPolicy(jitter), conflicts, [] { return true; }, clock);
        events = std::make_unique<EventLog>(*queue);
    }

    // startQueue, and a job of three files started.
    void startWaiting()
    {
        startQueue();
        job = newJob();
        for (const std::string name : {"one", "two", "three"})
            items.push_back(newItem(job, name, "content of " + name));
        queue->enqueue(job, items).get();
        queue->resumeJob(job.id);
        ASSERT_TRUE(waitUntil([&] { return pending->waiting() >= 1; }));
    }

    std::vector<QueueEntry> parked() const
    {
        std::vector<QueueEntry> found;
        for (const QueueEntry &entry : queue->orderedEntries())
            if (entry.detail == "waiting for the connection to Test server")
                found.push_back(entry);
        return found;
    }

    std::shared_ptr<PendingProvider> pending = std::make_shared<PendingProvider>(destination);
    TransferJob job;
    std::vector<TransferItem> items;
};

// How the connect the runs waited for ends, and what the item that waited becomes.
struct ConnectEnd {
    const char *name;
    std::exception_ptr failure; // none: the connect made the service
    State waiterState;
    std::optional<std::string> waiterDetail;
    State jobState;
};

class QueueConnectEndTest : public QueueServiceWaitTest, public testing::WithParamInterface<ConnectEnd> {};

TEST_P(QueueConnectEndTest, TheParkedItemWaitsWithoutAThreadAndTakesTheConnectsEnd)
{
    const ConnectEnd row = GetParam();
    startWaiting();
    // Settled by the owner's step that parks it: every event up to then has been delivered.
    ASSERT_TRUE(events->waitFor([&](const auto &) { return !parked().empty(); }));
    const std::vector<QueueEntry> waiting = parked();
    ASSERT_EQ(waiting.size(), 1u) << "nothing is admitted while an item waits for the service";
    EXPECT_EQ(waiting.front().state, State::queued);
    EXPECT_EQ(scheduler->runningCount(), 0) << "the waiting item holds no slot and no thread";
    queue->pump(job.id);
    EXPECT_EQ(queue->orderedEntries().size(), 3u);
    EXPECT_EQ(pending->asked(), 1) << "a pass admits nothing while the item waits";

    pending->settle(row.failure);
    ASSERT_TRUE(events->waitForJob(job.id, row.jobState));
    const QueueEntry waiter = entryOf(waiting.front().item);
    EXPECT_EQ(waiter.state, row.waiterState);
    EXPECT_EQ(waiter.detail, row.waiterDetail);
    for (const TransferItem &item : items) {
        if (item.id == waiter.item.id)
            continue;
        EXPECT_EQ(readFile(item.targetPath), readFile(item.sourcePath)) << "the others run once it is made";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ends, QueueConnectEndTest,
    testing::Values(
        ConnectEnd{"Connected", nullptr, State::completed, std::nullopt, State::completed},
        ConnectEnd{"PasswordRefused",
                   std::make_exception_ptr(TransferError(TransferErrorCategory::authentication, std::nullopt,
                                                         "could not reconnect to Test server")),
                   State::failed,
                   "could not reconnect to Test server (a refused sign-in is not retried automatically)",
                   State::needsAttention},
        // Its wait was ended (the model cancelled the sign-in), not the item: it runs again.
        ConnectEnd{"WaitEnded", std::make_exception_ptr(TransferError::cancelled()), State::completed,
                   std::nullopt, State::completed},
        ConnectEnd{"NotATransferError", std::make_exception_ptr(std::runtime_error("the keychain is locked")),
                   State::failed,
                   "the keychain is locked (a failure of this computer's disk is not retried automatically)",
                   State::needsAttention}),
    [](const testing::TestParamInfo<ConnectEnd> &info) { return std::string(info.param.name); });

// How the connect that a cancelled item's clean-up waits for ends (a stop tore the destination's connection
// down, and the new connect asks the person), and whether the item's partial file goes then.
struct CleanUpWait {
    const char *name;
    std::exception_ptr failure; // none: the connect made the service
    bool removed;
};

class QueueCleanUpWaitTest : public QueueServiceWaitTest, public testing::WithParamInterface<CleanUpWait> {};

TEST_P(QueueCleanUpWaitTest, ACancelledItemsPartialFileGoesOnceTheConnectHasMadeTheService)
{
    const CleanUpWait row = GetParam();
    startQueue();
    job = newJob();
    TransferItem paused = newItem(job, "paused", "content of paused", State::paused);
    paused.verifiedOffset = 7;
    writeFile(partialOf(paused), "content");
    queue->enqueue(job, {paused}).get();

    queue->cancelJob(job.id);
    ASSERT_TRUE(events->waitForJob(job.id, State::cancelled));
    ASSERT_TRUE(waitUntil([&] { return pending->waiting() == 1; })) << "the clean-up waits for the connect";
    EXPECT_TRUE(std::filesystem::exists(partialOf(paused)));
    pending->settle(row.failure);
    if (row.removed) {
        EXPECT_TRUE(waitUntil([&] { return !std::filesystem::exists(partialOf(paused)); }));
    } else {
        EXPECT_TRUE(waitUntil([&] { return queue->ignoredFailureCount() == 1; }));
        EXPECT_TRUE(std::filesystem::exists(partialOf(paused)));
    }
    EXPECT_EQ(pending->asked(), row.removed ? 2 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, QueueCleanUpWaitTest,
    testing::Values(CleanUpWait{"Connected", nullptr, true},
                    CleanUpWait{"SignInDeclined", std::make_exception_ptr(TransferError::cancelled()),
                                false}),
    [](const testing::TestParamInfo<CleanUpWait> &info) { return std::string(info.param.name); });

TEST_F(QueueServiceWaitTest, ALostNetworkWhileConnectingIsRetriedOnTheClock)
{
    startWaiting();
    ASSERT_TRUE(events->waitFor([&](const auto &) { return !parked().empty(); }));
    const TransferItem waiter = parked().front().item;
    pending->settle(std::make_exception_ptr(
        TransferError(TransferErrorCategory::network, std::nullopt, "connection reset")));
    ASSERT_TRUE(events->waitForEntry(waiter.id, State::retryScheduled));
    EXPECT_EQ(entryOf(waiter).detail, "connection reset \u2014 retrying in 1s");
    EXPECT_EQ(entryOf(waiter).attempts, 1);
    ASSERT_TRUE(clock->waitForSleepers(1));
    clock->advance(std::chrono::seconds(1));
    ASSERT_TRUE(events->waitForJob(job.id, State::completed));
}

TEST_F(QueueServiceWaitTest, ClosingWithAnItemWaitingReturnsAndTheLateEndIsNotHeard)
{
    startWaiting();
    ASSERT_TRUE(events->waitFor([&](const auto &) { return !parked().empty(); }));
    const TransferItem waiter = parked().front().item;
    events.reset();
    release(queue); // returns: no run holds a thread while the item waits
    pending->settle(nullptr);
    EXPECT_NE(store->stored(waiter).state, State::completed);
    EXPECT_FALSE(std::filesystem::exists(waiter.targetPath));
}

TEST_F(QueueServiceWaitTest, ACancelledWaitingJobDoesNotRunWhenTheConnectEnds)
{
    startWaiting();
    ASSERT_TRUE(events->waitFor([&](const auto &) { return !parked().empty(); }));
    queue->cancelJob(job.id);
    ASSERT_TRUE(events->waitForJob(job.id, State::cancelled));
    pending->settle(nullptr);
    queue->pump(job.id);
    for (const QueueEntry &entry : queue->orderedEntries())
        EXPECT_EQ(entry.state, State::cancelled);
    for (const TransferItem &item : items)
        EXPECT_FALSE(std::filesystem::exists(item.targetPath));
}

} // namespace
} // namespace corvane::test
