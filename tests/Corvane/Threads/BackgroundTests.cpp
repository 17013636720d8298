#include "Corvane/Threads/Background.h"

#include "tests/Corvane/FutureWaits.h"
#include "tests/Corvane/QtTestApplication.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace corvane {
namespace {

using namespace std::chrono_literals;

class BackgroundTest : public testing::Test {
protected:
    test::TestApplication application;

    // Waits, turning the event loop, until `done` holds; false after five seconds.
    template <typename Predicate> static bool eventually(Predicate done)
    {
        return QTest::qWaitFor(done, 5000);
    }

    // Work that runs until its stop is requested (five seconds at most) and says whether it saw the stop.
    static bool waitForStop(std::stop_token stop) { return stopWithin(stop, 5s); }

    // Sleeps until `stop` is requested, woken by the request itself; whether it came within `patience`.
    static bool stopWithin(std::stop_token stop, std::chrono::seconds patience)
    {
        std::mutex mutex;
        std::condition_variable_any woken;
        std::unique_lock lock(mutex);
        woken.wait_for(lock, stop, patience, [] { return false; });
        return stop.stop_requested();
    }
};

TEST_F(BackgroundTest, RunsOffTheGuiThreadAndDeliversOnItFromTheEventLoop)
{
    QObject receiver;
    std::atomic<QThread *> workThread = nullptr;
    std::optional<int> delivered;
    QThread *deliveryThread = nullptr;
    runInBackground(
        &receiver,
        [&](std::stop_token) {
            workThread = QThread::currentThread();
            return 42;
        },
        [&](const Outcome<int> &outcome) {
            deliveryThread = QThread::currentThread();
            delivered = outcome.value();
        });
    EXPECT_FALSE(delivered.has_value()) << "never delivered inside runInBackground";

    ASSERT_TRUE(eventually([&] { return delivered.has_value(); }));
    EXPECT_EQ(*delivered, 42);
    EXPECT_EQ(deliveryThread, QThread::currentThread());
    EXPECT_NE(workThread.load(), QThread::currentThread());
}

TEST_F(BackgroundTest, FailuresArriveAsTransferErrors)
{
    QObject receiver;
    std::optional<TransferError> keptError;
    std::optional<TransferError> otherError;
    runInBackground(
        &receiver,
        [](std::stop_token) -> int {
            throw TransferError(TransferErrorCategory::notFound, "sftp:2", "no such file (/srv/x)");
        },
        [&](const Outcome<int> &outcome) { keptError = outcome.error(); });
    runInBackground(
        &receiver, [](std::stop_token) { throw std::runtime_error("disk on fire"); },
        [&](const Outcome<void> &outcome) { otherError = outcome.error(); });

    ASSERT_TRUE(eventually([&] { return keptError && otherError; }));
    EXPECT_EQ(keptError->category(), TransferErrorCategory::notFound);
    EXPECT_EQ(keptError->protocolCode(), "sftp:2");
    EXPECT_EQ(keptError->message(), "no such file (/srv/x)");
    EXPECT_EQ(otherError->category(), TransferErrorCategory::protocolFailure);
    EXPECT_EQ(otherError->message(), "disk on fire");
}

TEST_F(BackgroundTest, AStoppedTaskOrAGoneReceiverGetsNothingAndTheWorkSeesTheStop)
{
    // Stopped through the handle.
    QObject receiver;
    std::atomic<int> workEnded = 0;
    std::atomic<bool> sawStopByHandle = false;
    std::atomic<bool> sawStopByDestruction = false;
    bool delivered = false;
    const BackgroundTask task = runInBackground(
        &receiver,
        [&](std::stop_token stop) {
            sawStopByHandle = waitForStop(stop);
            ++workEnded;
        },
        [&](const Outcome<void> &) { delivered = true; });
    task.requestStop();

    // Stopped because its receiver went away.
    auto *shortLived = new QObject;
    runInBackground(
        shortLived,
        [&](std::stop_token stop) {
            sawStopByDestruction = waitForStop(stop);
            ++workEnded;
        },
        [&](const Outcome<void> &) { delivered = true; });
    delete shortLived;

    ASSERT_TRUE(eventually([&] { return workEnded == 2; }));
    ASSERT_TRUE(test::backgroundWorkSettled()); // let any delivery that was wrongly posted arrive
    EXPECT_TRUE(sawStopByHandle);
    EXPECT_TRUE(sawStopByDestruction);
    EXPECT_FALSE(delivered);
    EXPECT_TRUE(task.stopRequested());
}

TEST_F(BackgroundTest, WhatDeliverAndAPartHoldIsReleasedOnTheGuiThread)
{
    // Qt keeps a queued call until the call that posted it returns, so a delivery the GUI thread handles at
    // once would otherwise leave the last reference to what it holds on the pool thread. Many short tasks
    // whose results arrive while the event loop runs make that likely.
    QObject receiver;
    const auto guiThread = std::this_thread::get_id();
    std::atomic<int> released = 0;
    std::atomic<int> releasedElsewhere = 0;
    const auto held = [&](int value) {
        return std::shared_ptr<int>(new int(value), [&, guiThread](int *gone) {
            if (std::this_thread::get_id() != guiThread)
                ++releasedElsewhere;
            ++released;
            delete gone;
        });
    };
    constexpr int tasks = 2000;
    int delivered = 0;
    for (int task = 0; task < tasks; ++task) {
        runInBackgroundWithParts<std::shared_ptr<int>>(
            &receiver,
            [&, task](std::stop_token, const std::function<void(std::shared_ptr<int>)> &post) {
                // Work of varied length, so that results arrive while the event loop is busy with others.
                std::this_thread::sleep_for(std::chrono::microseconds(50 * (task % 7)));
                post(held(task));
            },
            [](std::shared_ptr<int>) {},
            [&delivered, kept = held(task)](const Outcome<void> &) { ++delivered; });
    }
    ASSERT_TRUE(eventually([&] { return released == 2 * tasks; }));
    EXPECT_EQ(delivered, tasks);
    EXPECT_EQ(releasedElsewhere, 0);
}

TEST_F(BackgroundTest, PartsArriveInOrderBeforeTheOutcomeAndNoneAfterAStop)
{
    QObject receiver;
    std::vector<int> parts;
    std::optional<int> outcome;
    runInBackgroundWithParts<int>(
        &receiver,
        [](std::stop_token, const std::function<void(int)> &post) {
            for (int i = 1; i <= 100; ++i)
                post(i);
            return 101;
        },
        [&](int part) {
            EXPECT_FALSE(outcome.has_value()) << "a part after the outcome";
            parts.push_back(part);
        },
        [&](const Outcome<int> &result) { outcome = result.value(); });
    ASSERT_TRUE(eventually([&] { return outcome.has_value(); }));
    EXPECT_EQ(parts.size(), 100u);
    EXPECT_TRUE(std::is_sorted(parts.begin(), parts.end()));
    EXPECT_EQ(*outcome, 101);

    // Stopped after its first part has arrived: nothing more is delivered.
    std::atomic<bool> ended = false;
    std::vector<int> stoppedParts;
    bool stoppedDelivered = false;
    std::atomic<bool> firstArrived = false;
    const BackgroundTask task = runInBackgroundWithParts<int>(
        &receiver,
        [&](std::stop_token stop, const std::function<void(int)> &post) {
            post(1);
            waitForStop(stop);
            post(2);
            ended = true;
        },
        [&](int part) {
            stoppedParts.push_back(part);
            firstArrived = true;
        },
        [&](const Outcome<void> &) { stoppedDelivered = true; });
    ASSERT_TRUE(eventually([&] { return firstArrived.load(); }));
    task.requestStop();
    ASSERT_TRUE(eventually([&] { return ended.load(); }));
    ASSERT_TRUE(test::backgroundWorkSettled()); // let any delivery that was wrongly posted arrive
    EXPECT_EQ(stoppedParts, std::vector<int>{1});
    EXPECT_FALSE(stoppedDelivered);
}

TEST_F(BackgroundTest, CallsHeldUpWaitingDoNotStopTheOthers)
{
    // More waiting calls than the machine has processors (a slow server's listings, say): a quick call
    // started after them still runs.
    QObject receiver;
    const int waiting = QThread::idealThreadCount() + 2;
    std::stop_source release;
    std::atomic<int> waited = 0;
    for (int index = 0; index < waiting; ++index)
        runInBackground(
            &receiver,
            [&, stop = release.get_token()](std::stop_token) {
                stopWithin(stop, 10s);
                return 0;
            },
            [&](const Outcome<int> &) { ++waited; });
    std::optional<int> quick;
    runInBackground(
        &receiver, [](std::stop_token) { return 7; },
        [&](const Outcome<int> &outcome) { quick = outcome.value(); });

    EXPECT_TRUE(eventually([&] { return quick.has_value(); }));
    EXPECT_EQ(waited, 0);
    release.request_stop();
    EXPECT_TRUE(eventually([&] { return waited == waiting; }));
}

} // namespace
} // namespace corvane
