// A program started through Qt leaves ThreadSanitizer watching the process's own locks: under the sanitizer
// this test fails with a report when it does not.

#include <gtest/gtest.h>

#include <QProcess>

#include <mutex>
#include <thread>

namespace corvane {
namespace {

// A flag set under a mutex by this thread and awaited under it by a thread of its own; whether it arrived.
bool handOverUnderALock()
{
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
}

// Qt starts a program with a vfork-like clone, after which ThreadSanitizer lost sight of the process's own
// locks (tests/sanitizers/vfork-clone-as-fork.cpp): the flag handed over by a thread made after the start, in
// the place of one that had come and gone before it, was reported every time.
TEST(StartedProgramTest, LeavesTheLocksAfterItSeen)
{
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
