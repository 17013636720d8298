/*
 * Checks how bytes pass through ShellOutputQueue: deliver adds to the backlog, and next takes at
 * most one chunk from its front or waits while there is none. A wait also ends on finish or on a
 * stop request, and both give nullopt. The tests with a waiting consumer run next on a second
 * thread and must hold whichever thread reaches the queue first.
 */
#include "SFTPAdapter/ShellOutputQueue.h"

#include <gtest/gtest.h>

#include <future>
#include <numeric>

namespace corvane {
namespace {

std::vector<std::uint8_t> counting(std::size_t count)
{
    // The values wrap after 255, so byte 256 is 0 again.
    std::vector<std::uint8_t> bytes(count);
    std::iota(bytes.begin(), bytes.end(), std::uint8_t{0});
    return bytes;
}

TEST(ShellOutputQueueTest, HandsOutChunksOfAtMost64KiBInOrder)
{
    ShellOutputQueue queue;
    const auto bytes = counting(100'000);
    queue.deliver(bytes.data(), 60'000);
    queue.deliver(bytes.data() + 60'000, 40'000);

    // The first chunk spans both deliveries: all 60,000 bytes of one and 5,536 of the other, which
    // leaves 34,464 for the second.
    const auto first = queue.next({});
    const auto second = queue.next({});
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->size(), ShellOutputQueue::chunkLimit);
    std::vector<std::uint8_t> joined = *first;
    joined.insert(joined.end(), second->begin(), second->end());
    EXPECT_EQ(joined, bytes);
    EXPECT_EQ(queue.backlog(), 0u);
}

TEST(ShellOutputQueueTest, DrainRunsOnlyAfterATakeFromAFullBacklog)
{
    ShellOutputQueue queue;
    int drains = 0;
    queue.setOnDrain([&] { ++drains; });
    const auto bytes = counting(ShellOutputQueue::backlogLimit);

    // One byte short of the limit, so the take that follows must not run the callback.
    queue.deliver(bytes.data(), ShellOutputQueue::backlogLimit - 1);
    queue.next({});
    EXPECT_EQ(drains, 0);

    queue.deliver(bytes.data(), ShellOutputQueue::backlogLimit); // backlog now well above the limit
    queue.next({});
    EXPECT_EQ(drains, 1);
    while (queue.backlog() >= ShellOutputQueue::backlogLimit)
        queue.next({});
    // Takes in the loop may have run the callback too, so the last check compares with the count
    // reached here, not with 1.
    const int drainsAtTheLimit = drains;
    queue.next({}); // from below the limit
    EXPECT_EQ(drains, drainsAtTheLimit);
}

TEST(ShellOutputQueueTest, FinishedQueueHandsOutWhatIsLeftThenNothing)
{
    ShellOutputQueue queue;
    const std::vector<std::uint8_t> bytes{'o', 'k'};
    queue.deliver(bytes.data(), bytes.size());
    queue.finish();
    EXPECT_EQ(queue.next({}), bytes);
    EXPECT_EQ(queue.next({}), std::nullopt);
}

TEST(ShellOutputQueueTest, WaitingConsumerIsWokenByBytesAndByTheEnd)
{
    ShellOutputQueue queue;
    auto waiting = std::async(std::launch::async, [&] { return queue.next({}); });
    const std::vector<std::uint8_t> bytes{'x'};
    queue.deliver(bytes.data(), bytes.size());
    EXPECT_EQ(waiting.get(), bytes);

    // The queue is empty again by now, so only finish can end this wait.
    auto ending = std::async(std::launch::async, [&] { return queue.next({}); });
    queue.finish();
    EXPECT_EQ(ending.get(), std::nullopt);
}

TEST(ShellOutputQueueTest, StoppedWaitReturnsNothingAndLeavesTheQueueOpen)
{
    ShellOutputQueue queue;
    std::stop_source stop;
    auto waiting = std::async(std::launch::async, [&] { return queue.next(stop.get_token()); });
    stop.request_stop();
    EXPECT_EQ(waiting.get(), std::nullopt);

    const std::vector<std::uint8_t> bytes{'y'};
    queue.deliver(bytes.data(), bytes.size());
    // The token is still stopped here: a stop ends a wait but does not hold back bytes already
    // delivered.
    EXPECT_EQ(queue.next(stop.get_token()), bytes) << "waiting bytes are still handed out";
}

} // namespace
} // namespace corvane
