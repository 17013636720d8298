#pragma once

// Waiting in a test, with the event loop running, for a future that the code under test hands back. A
// future that does not end within the patience fails the test instead of hanging it.

#include "Corvane/Threads/BackgroundPool.h"

#include <QCoreApplication>
#include <QFuture>
#include <QMetaObject>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <memory>

namespace corvane::test {

constexpr int futurePatienceMs = 60'000;

// The value of `future` once it has ended, or T{} when it ended without one.
template <typename T> T awaitedValue(QFuture<T> future, int patienceMs = futurePatienceMs)
{
    EXPECT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }, patienceMs))
        << "the operation did not end";
    return future.resultCount() > 0 ? future.result() : T{};
}

inline void await(QFuture<void> future, int patienceMs = futurePatienceMs)
{
    EXPECT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }, patienceMs))
        << "the operation did not end";
}

// Turns the event loop until everything posted to this thread before the call has been delivered (queued
// calls, zero-time timers, deferred deletions): a queued call posted now is delivered after all of them. A
// check that something did not happen comes after this, once the work that could have done it has run.
inline bool postedWorkDelivered()
{
    const auto reached = std::make_shared<bool>(false);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [reached] { *reached = true; }, Qt::QueuedConnection);
    return QTest::qWaitFor([&] { return *reached; }, futurePatienceMs);
}

// Turns the event loop until the background pool runs nothing and what its tasks posted has been delivered
// (a delivery that starts more work is waited for too): every background step a call started has ended.
inline bool backgroundWorkSettled(int patienceMs = futurePatienceMs)
{
    for (int round = 0; round < 100; ++round) {
        if (!QTest::qWaitFor([] { return backgroundPool().activeThreadCount() == 0; }, patienceMs) ||
            !postedWorkDelivered())
            return false;
        if (backgroundPool().activeThreadCount() == 0)
            return true;
    }
    return false;
}

// Before a picture: the background work has come back, or it is still under way after two seconds (a test may
// hold a step on purpose to show it going on); the picture is taken either way.
inline void settleForPicture()
{
    backgroundWorkSettled(2000);
}

} // namespace corvane::test
