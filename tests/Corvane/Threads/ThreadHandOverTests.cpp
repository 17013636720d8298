// What one thread hands another through Qt arrives whole; under ThreadSanitizer these tests also fail with a
// report when the sanitizer cannot see a hand-over that Qt orders.

#include "Corvane/Threads/ThreadHandOver.h"

#include "tests/Corvane/QtTestApplication.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTest>
#include <QThread>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace corvane {
namespace {

class ThreadHandOverTest : public testing::Test {
protected:
    test::TestApplication application;

    // Lines made on the thread that runs this, so that their memory is that thread's writing.
    static std::vector<std::string> linesMadeHere()
    {
        std::vector<std::string> lines;
        for (int line = 0; line < 100; ++line)
            lines.push_back("line " + std::to_string(line) + " made on a pool thread");
        return lines;
    }
};

TEST_F(ThreadHandOverTest, WhatAPoolThreadPostsIsReadWholeOnTheGuiThread)
{
    QThread *const guiThread = QThread::currentThread();
    std::vector<std::string> arrived;
    bool ranOnGuiThread = false;
    QObject receiver;
    startInPool([&receiver, &arrived, &ranOnGuiThread, guiThread] {
        // Made here and moved into the posted call: the GUI thread reads what this thread wrote.
        postTo(&receiver, [lines = linesMadeHere(), &arrived, &ranOnGuiThread, guiThread]() mutable {
            ranOnGuiThread = QThread::currentThread() == guiThread;
            arrived = std::move(lines);
        });
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !arrived.empty(); }, 10000));
    EXPECT_TRUE(ranOnGuiThread);
    EXPECT_EQ(arrived, linesMadeHere());
}

TEST_F(ThreadHandOverTest, APoolThreadReadsWholeWhatTheGuiThreadHandedIt)
{
    std::mutex mutex;
    std::vector<std::string> seen;
    startInPool([lines = linesMadeHere(), &mutex, &seen] {
        const std::lock_guard lock(mutex);
        seen = lines;
    });
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const std::lock_guard lock(mutex);
            return !seen.empty();
        },
        10000));
    const std::lock_guard lock(mutex);
    EXPECT_EQ(seen, linesMadeHere());
}

// Qt starts a program with a vfork-like clone, after which ThreadSanitizer lost sight of the process's own
// locks (tests/sanitizers/vfork-clone-as-fork.cpp): a flag handed over under a mutex by a thread made after
// the start, in the place of one that had come and gone before it, was then reported.
TEST_F(ThreadHandOverTest, AProgramStartedThroughQtLeavesTheLocksAfterItSeen)
{
    const auto handOverUnderALock = [] {
        std::mutex mutex;
        bool handedOver = false;
        std::thread reader([&] {
            for (;;) {
                const std::lock_guard lock(mutex);
                if (handedOver)
                    return;
            }
        });
        {
            const std::lock_guard lock(mutex);
            handedOver = true;
        }
        reader.join();
        return handedOver;
    };
    ASSERT_TRUE(handOverUnderALock());
    QProcess program;
    program.start(QStringLiteral("true"), {});
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_EQ(program.exitCode(), 0);
    for (int round = 0; round < 20; ++round)
        EXPECT_TRUE(handOverUnderALock());
}

} // namespace
} // namespace corvane
