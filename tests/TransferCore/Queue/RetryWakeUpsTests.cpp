#include "TransferCore/Queue/RetryWakeUps.h"

#include "tests/TransferCore/Queue/QueueTestSupport.h"

namespace corvane::test {
namespace {

using namespace std::chrono_literals;

// Writes down every job woken, in order.
class WokenJobs {
public:
    void add(const Uuid &jobID)
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(jobID);
    }
    std::vector<Uuid> all()
    {
        std::lock_guard lock(mutex_);
        return jobs_;
    }
    bool waitFor(std::size_t count)
    {
        return waitUntil([&] { return all().size() >= count; });
    }

private:
    std::mutex mutex_;
    std::vector<Uuid> jobs_;
};

class RetryWakeUpsTest : public testing::Test {
protected:
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    WokenJobs woken;
    std::unique_ptr<RetryWakeUps> wakeUps =
        std::make_unique<RetryWakeUps>(clock, [this](const Uuid &jobID) { woken.add(jobID); });
    const Uuid first = Uuid::random();
    const Uuid second = Uuid::random();
    const Uuid third = Uuid::random();
};

TEST_F(RetryWakeUpsTest, WakesEachJobOnceWhenItsInstantHasPassed)
{
    const auto now = clock->now();
    wakeUps->schedule(now + 2s, second);
    wakeUps->schedule(now + 1s, first);
    wakeUps->schedule(now + 1s, first); // two items of one job: one wake
    wakeUps->schedule(now + 3s, third);
    ASSERT_TRUE(clock->waitForSleepers(1));
    EXPECT_TRUE(woken.all().empty());

    clock->advance(1s);
    ASSERT_TRUE(woken.waitFor(1));
    ASSERT_TRUE(clock->waitForSleepers(1));
    EXPECT_EQ(woken.all(), std::vector<Uuid>{first});

    clock->advance(5s);
    ASSERT_TRUE(woken.waitFor(3));
    EXPECT_EQ(woken.all(), (std::vector<Uuid>{first, second, third}));
}

TEST_F(RetryWakeUpsTest, EarlierInstantCutsALongerSleepShort)
{
    const auto now = clock->now();
    wakeUps->schedule(now + 16s, second);
    ASSERT_TRUE(clock->waitForSleepers(1));
    wakeUps->schedule(now + 1s, first);
    // The long sleep ended and the short one begun: a sleep's length is counted from the clock's time when it
    // begins, so the clock moved before that would leave it a second to go.
    ASSERT_TRUE(waitUntil([&] { return clock->wakes() == 1 && clock->sleepers() == 1; }));
    clock->advance(1s);
    ASSERT_TRUE(woken.waitFor(1));
    EXPECT_EQ(woken.all(), std::vector<Uuid>{first});
}

TEST_F(RetryWakeUpsTest, DroppedWakeUpsWakeNothing)
{
    wakeUps->schedule(clock->now() + 1s, first);
    ASSERT_TRUE(clock->waitForSleepers(1));
    wakeUps.reset(); // returns although the sleep had a second to go
    clock->advance(2s);
    EXPECT_TRUE(woken.all().empty());
}

} // namespace
} // namespace corvane::test
