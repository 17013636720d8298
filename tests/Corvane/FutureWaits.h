#pragma once

// Waiting in a test, with the event loop running, for a future that the code under test hands back. A
// future that does not end within the patience fails the test instead of hanging it.

#include <QFuture>
#include <QTest>

#include <gtest/gtest.h>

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

} // namespace corvane::test
