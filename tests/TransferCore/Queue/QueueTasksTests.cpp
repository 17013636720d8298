#include "TransferCore/Queue/QueueTasks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace corvane {
namespace {

using namespace std::chrono_literals;

// Runs started one after another, each once the last has ended, share one worker thread.
TEST(QueueTasksTest, RunsOneAfterAnotherReuseOneWorker)
{
    QueueTasks tasks;
    std::vector<std::thread::id> ranOn;
    for (int run = 0; run < 20; ++run) {
        std::promise<std::thread::id> done;
        std::future<std::thread::id> id = done.get_future();
        tasks.start("test.task", std::stop_source(),
                    [&done](std::stop_token) { done.set_value(std::this_thread::get_id()); });
        ranOn.push_back(id.get());
        tasks.waitForAll();
    }
    for (const std::thread::id &id : ranOn)
        EXPECT_EQ(id, ranOn.front());
    EXPECT_EQ(tasks.workerCount(), 1);
}

// A run that waits for a run started after it gets a worker of its own (a fixed set of workers would wait
// for ever here), and every run given to the set runs, also ones stopped before a worker took them.
TEST(QueueTasksTest, EveryRunGivenRunsAtOnceOnAWorkerOfItsOwn)
{
    constexpr int runs = 24;
    QueueTasks tasks;
    std::atomic<int> started = 0;
    std::atomic<int> sawStop = 0;
    std::atomic<int> gaveUp = 0;
    std::promise<void> allStartedPromise;
    std::shared_future<void> allStarted = allStartedPromise.get_future().share();
    for (int run = 0; run < runs; ++run)
        tasks.start("test.task", std::stop_source(), [&, allStarted](std::stop_token stop) {
            if (++started == runs)
                allStartedPromise.set_value();
            // Ends only when every run is running at once, or after a generous time when one never came.
            if (allStarted.wait_for(30s) != std::future_status::ready)
                ++gaveUp;
            if (stop.stop_requested())
                ++sawStop;
        });
    tasks.waitForAll();
    EXPECT_EQ(started.load(), runs);
    EXPECT_EQ(gaveUp.load(), 0);
    EXPECT_EQ(sawStop.load(), 0);

    // Stopped before any worker could take them: each still runs, with its token stopped.
    std::promise<void> releasePromise;
    std::shared_future<void> release = releasePromise.get_future().share();
    for (int run = 0; run < runs; ++run)
        tasks.start("test.task", std::stop_source(), [&, release](std::stop_token stop) {
            release.wait();
            if (stop.stop_requested())
                ++sawStop;
        });
    tasks.stopAll();
    releasePromise.set_value();
    tasks.waitForAll();
    EXPECT_EQ(sawStop.load(), runs);
}

// Destroying the set from one of its own runs (a queue dropped by its last run) waits for the others, and
// the idle workers go with the set.
TEST(QueueTasksTest, TheSetMayBeDestroyedByOneOfItsRuns)
{
    auto tasks = std::make_unique<QueueTasks>();
    std::atomic<bool> otherEnded = false;
    std::promise<void> destroyed;
    std::future<void> destroyedFuture = destroyed.get_future();
    tasks->start("test.task", std::stop_source(), [&](std::stop_token stop) {
        std::mutex mutex;
        std::condition_variable_any woken;
        std::unique_lock lock(mutex);
        woken.wait(lock, stop, [] { return false; }); // woken by the stop itself
        otherEnded = true;
    });
    tasks->start("test.task", std::stop_source(), [&](std::stop_token) {
        tasks.reset(); // stops the other run and waits for it, not for this one
        destroyed.set_value();
    });
    ASSERT_EQ(destroyedFuture.wait_for(30s), std::future_status::ready);
    EXPECT_TRUE(otherEnded.load());
}

// What a run's work captured is released before the run counts as ended, so an owner that waited for its
// runs may drop what they shared.
TEST(QueueTasksTest, ARunsCapturesAreGoneWhenItCountsAsEnded)
{
    QueueTasks tasks;
    auto shared = std::make_shared<int>(7);
    std::weak_ptr<int> watched = shared;
    tasks.start("test.task", std::stop_source(),
                [held = std::move(shared)](std::stop_token) { (void)*held; });
    tasks.waitForAll();
    EXPECT_TRUE(watched.expired());
}

} // namespace
} // namespace corvane
