#include "TransferCore/Queue/ContinuousClock.h"

#include <gtest/gtest.h>

#include <thread>

namespace corvane {
namespace {

using namespace std::chrono_literals;

TEST(BootClockTest, SleepsAtLeastTheDurationOnTheBootClock)
{
    const auto clock = BootClock::shared();
    const ContinuousClock::Instant before = clock->now();
    clock->sleepFor(30ms, {});
    EXPECT_GE(clock->now() - before, 30ms);
}

TEST(BootClockTest, StopEndsALongSleepAndAStoppedTokenDoesNotSleep)
{
    const auto clock = BootClock::shared();
    std::stop_source stop;
    std::thread stopper([&] {
        std::this_thread::sleep_for(20ms); // the scenario: the stop comes during the sleep
        stop.request_stop();
    });
    clock->sleepFor(std::chrono::hours(1), stop.get_token()); // a hang here is the failure
    stopper.join();
    clock->sleepFor(std::chrono::hours(1), stop.get_token());
    clock->sleepFor(-1s, {});
}

} // namespace
} // namespace corvane
