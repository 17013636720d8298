/*
 * Checks how host names become socket addresses, and how a lookup that does not return is
 * abandoned. `HostResolver::resolve` takes the lookup as an argument, so some tests use the
 * system's and others pass a lambda or a `HangingLookup`. A hanging lookup blocks on a condition
 * variable until released, which lets a test hold `resolve` in its waiting state and then end that
 * wait by deadline, stop request or answer. Helper threads wait for the lookup to start before
 * they act, so the order of events does not depend on sleeps.
 */
#include "SFTPAdapter/HostResolver.h"
#include "TransferCore/TransferError.h"
#include "tests/SFTPAdapter/ErrorCapture.h"
#include "tests/SFTPAdapter/LoopbackListener.h"
#include "tests/support/Eventually.h"
#include "tests/support/ThreadNames.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>

namespace corvane {
namespace {

using namespace std::chrono_literals;

// A lookup that hangs until the test lets it go. Its state outlives the test, since a dropped lookup may
// still be running on its worker when the test ends.
class HangingLookup {
public:
    // Releasing here wakes a worker still blocked in the lookup, even when a failed assertion
    // leaves the test early.
    ~HangingLookup() { release(); }

    HostResolver::Lookup lookup(std::vector<ResolvedAddress> answer = {})
    {
        // The lambda holds the shared state and its own copy of the answer, not `this`, so it can
        // still run after the `HangingLookup` is gone.
        return [state = state_, answer](const std::string &, std::int64_t) {
            std::unique_lock guard(state->lock);
            state->started = true;
            state->changed.notify_all();
            // `released` is never reset, so a lookup that starts after the release returns at once
            // and the wake-up cannot be missed.
            state->changed.wait(guard, [&] { return state->released; });
            return answer;
        };
    }
    void release()
    {
        std::lock_guard guard(state_->lock);
        state_->released = true;
        state_->changed.notify_all();
    }
    // Has no time limit: if the lookup is never called, the caller blocks here until someone else
    // ends the test.
    void waitUntilStarted()
    {
        std::unique_lock guard(state_->lock);
        state_->changed.wait(guard, [&] { return state_->started; });
    }

private:
    struct State {
        std::mutex lock;
        std::condition_variable changed;
        bool started = false;
        bool released = false;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

using test::threadNames;

TEST(HostResolverTest, NumericAddressResolvesWithThePortFilledIn)
{
    const auto addresses = HostResolver::resolve("127.0.0.1", 2222, 10s, HostResolver::systemLookup);
    ASSERT_EQ(addresses.size(), 1u);
    EXPECT_EQ(addresses[0].family, AF_INET);
    EXPECT_EQ(addresses[0].socketType, SOCK_STREAM);
    sockaddr_in address{};
    // The address is kept as raw bytes, so it is copied into a real `sockaddr_in` instead of being
    // read through a cast pointer, which would break the aliasing rules.
    std::memcpy(&address, addresses[0].storage.data(), sizeof address);
    EXPECT_EQ(ntohs(address.sin_port), 2222);
    EXPECT_EQ(addresses[0].length, sizeof(sockaddr_in));
    // The bytes past `length` must be zero, not leftovers. The assertion stops at the first bad
    // byte rather than reporting each one.
    for (std::size_t index = addresses[0].length; index < addresses[0].storage.size(); ++index)
        ASSERT_EQ(addresses[0].storage[index], std::byte{0}) << "byte " << index;
}

// The `.invalid` top-level domain is reserved and has no records, so the name fails to resolve on
// any properly configured network.
TEST(HostResolverTest, HostWithoutRecordsCannotBeResolved)
{
    const TransferError error = test::errorOf(
        [] { HostResolver::resolve("no-such-host.invalid", 22, 10s, HostResolver::systemLookup); });
    EXPECT_EQ(error.category(), TransferErrorCategory::network);
    EXPECT_EQ(error.protocolCode(), std::nullopt);
    EXPECT_EQ(error.message(), "could not resolve no-such-host.invalid");
}

TEST(HostResolverTest, AddressesKeepTheLookupsOrderWithDuplicatesAndMixedFamilies)
{
    ResolvedAddress v6;
    v6.family = AF_INET6;
    v6.length = 28;
    const std::vector<ResolvedAddress> answer{test::ipv4Address("10.0.0.2", 22), v6,
                                              test::ipv4Address("10.0.0.1", 22),
                                              test::ipv4Address("10.0.0.2", 22)};
    const auto addresses =
        HostResolver::resolve("example", 22, 10s, [&](const std::string &, std::int64_t) { return answer; });
    EXPECT_EQ(addresses, answer);
}

TEST(HostResolverTest, HangingLookupEndsAtTheDeadlineAndItsLateAnswerIsDropped)
{
    HangingLookup hanging;
    const TransferError error = test::errorOf([&] {
        // The lookup holds a usable address, so the timeout error shows that `resolve` gave up
        // without it. The release below lets the worker deliver its answer after the call has
        // ended.
        HostResolver::resolve("slow.example", 22, 200ms, hanging.lookup({test::ipv4Address("10.0.0.1", 22)}));
    });
    EXPECT_EQ(error.category(), TransferErrorCategory::network);
    EXPECT_EQ(error.message(), "resolving slow.example timed out");
    hanging.release();
}

TEST(HostResolverTest, StopRequestEndsTheWaitWhileTheLookupStillHangs)
{
    HangingLookup hanging;
    std::stop_source stop;
    // Waiting for the start makes the stop arrive while the lookup is running, not before the
    // call. With a deadline of one hour, only the stop can end the wait in reasonable time.
    std::thread stopper([&] {
        hanging.waitUntilStarted();
        stop.request_stop();
    });
    const TransferError error = test::errorOf(
        [&] { HostResolver::resolve("slow.example", 22, 1h, hanging.lookup(), stop.get_token()); });
    stopper.join();
    EXPECT_EQ(error.category(), TransferErrorCategory::cancelled);
}

TEST(HostResolverTest, AlreadyStoppedCallerIsCancelledAndTheWorkersEndQuietly)
{
    std::stop_source stop;
    // The stop precedes the call, and cancellation wins even though a numeric address needs no
    // name server.
    stop.request_stop();
    const TransferError error = test::errorOf(
        [&] { HostResolver::resolve("127.0.0.1", 22, 10s, HostResolver::systemLookup, stop.get_token()); });
    EXPECT_EQ(error.category(), TransferErrorCategory::cancelled);
}

TEST(HostResolverTest, DeadlineRunsOnItsOwnNamedThreadWhileTheLookupHangs)
{
    HangingLookup hanging;
    bool sawDeadlineThread = false;
    std::thread observer([&] {
        hanging.waitUntilStarted();
        // The main thread is blocked in `resolve` meanwhile, so the thread list has to be polled
        // from here. The release follows whether or not the name was seen; otherwise a failed
        // check would keep the test waiting for its one-hour deadline.
        sawDeadlineThread = test::eventually(
            [&] {
                const auto names = threadNames();
                return std::find(names.begin(), names.end(), "corvane.resolve") != names.end();
            },
            5s, 5ms);
        hanging.release();
    });
    HostResolver::resolve("example", 22, 1h, hanging.lookup({test::ipv4Address("10.0.0.1", 22)}));
    // Joining first makes the plain `bool` readable without a lock, as the observer has finished
    // writing it.
    observer.join();
    EXPECT_TRUE(sawDeadlineThread);
}

} // namespace
} // namespace corvane
