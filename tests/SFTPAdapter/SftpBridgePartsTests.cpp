// The pieces under the SFTP bridge that need no server: the pending-bytes buffer, socket waits, the
// repeating timer and the reading of attribute records.

#include "SFTPAdapter/PendingBytes.h"
#include "SFTPAdapter/RepeatingTimer.h"
#include "SFTPAdapter/SFTPEntry.h"
#include "SFTPAdapter/SocketWait.h"
#include "SFTPAdapter/UniqueSocket.h"
#include "tests/support/Eventually.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <numeric>
#include <thread>

#include <poll.h>
#include <sys/socket.h>

namespace corvane {
namespace {

using namespace std::chrono_literals;

// Runs the buffer beside a plain vector that serves as the model: both get the same appends and
// removals, and their contents must match after every round.
TEST(SftpPendingBytesTests, KeepsTheOrderThroughAppendsAndConsumesOfEverySize)
{
    PendingBytes pending;
    std::vector<std::uint8_t> expected;
    std::uint8_t next = 0;
    for (std::size_t round = 0; round < 200; ++round) {
        // Sizes run from 1 to 5000 and vary from round to round: round 0 appends 1 byte, round 1
        // appends 2919 + 1 = 2920.
        std::vector<std::uint8_t> piece((round * 7919) % 5000 + 1);
        for (std::uint8_t &byte : piece)
            byte = next++;
        pending.append(piece);
        expected.insert(expected.end(), piece.begin(), piece.end());
        // The modulus is size + 1, so a round may take nothing, a part or everything. In round 1
        // the buffer holds 2921 bytes and 104729 % 2922 = 2459 of them go, leaving 462 for the
        // next append to follow.
        const std::size_t taken = (round * 104729) % (pending.size() + 1);
        pending.consume(taken);
        expected.erase(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(taken));
        ASSERT_EQ(std::vector<std::uint8_t>(pending.view().begin(), pending.view().end()), expected) << round;
    }
    // Asking for more than is held empties the buffer.
    pending.consume(pending.size() + 10);
    EXPECT_TRUE(pending.empty());
    pending.append(std::vector<std::uint8_t>{1, 2});
    pending.clear();
    EXPECT_EQ(pending.size(), 0u);
}

// Gives each test a connected pair of local stream sockets: the wait is on one end, and the test
// makes it readable by sending from the other.
class SftpSocketWaitTests : public ::testing::Test {
protected:
    void SetUp() override
    {
        int ends[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
        near.reset(ends[0]);
        far.reset(ends[1]);
    }
    UniqueSocket near;
    UniqueSocket far;
};

TEST_F(SftpSocketWaitTests, ReturnsReadyWhenTheSocketIs)
{
    // A fresh stream socket has room to send, so POLLOUT is ready at once, while POLLIN needs the
    // byte sent from the far end.
    EXPECT_EQ(waitForSocketEvents(near.get(), POLLOUT, 1s, nullptr), SocketWaitResult::ready);
    ASSERT_EQ(::send(far.get(), "x", 1, 0), 1);
    EXPECT_EQ(waitForSocketEvents(near.get(), POLLIN, 1s, nullptr), SocketWaitResult::ready);
}

TEST_F(SftpSocketWaitTests, GivesUpAfterTheLimitWithoutProgress)
{
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(waitForSocketEvents(near.get(), POLLIN, 300ms, nullptr), SocketWaitResult::gaveUp);
    EXPECT_GE(std::chrono::steady_clock::now() - started, 300ms);
}

TEST_F(SftpSocketWaitTests, AFiredFlagWinsOverReadiness)
{
    CancelFlag flag;
    flag.raise();
    // The byte makes the socket readable before the wait begins, so both outcomes are possible and
    // the result shows which takes precedence.
    ASSERT_EQ(::send(far.get(), "x", 1, 0), 1);
    EXPECT_EQ(waitForSocketEvents(near.get(), POLLIN, 1s, &flag), SocketWaitResult::cancelled);
}

TEST_F(SftpSocketWaitTests, AFlagFiredDuringTheWaitEndsIt)
{
    CancelFlag flag;
    // The 60 s limit is far beyond the 100 ms pause, so the wait's own limit cannot be what ends
    // it in a normal run.
    auto waiting =
        std::async(std::launch::async, [&] { return waitForSocketEvents(near.get(), POLLIN, 60s, &flag); });
    std::this_thread::sleep_for(100ms); // the scenario: the flag fires during the wait
    flag.raise();
    EXPECT_EQ(waiting.get(), SocketWaitResult::cancelled);
}

TEST(SftpRepeatingTimerTests, TicksRepeatedlyAndNeverAfterItIsGone)
{
    // The callback holds its own reference to the counter, so the count does not depend on this
    // scope's lifetime.
    auto ticks = std::make_shared<std::atomic<int>>(0);
    {
        RepeatingTimer timer("test.timer", 20ms, [ticks] { ++*ticks; });
        test::eventually([&] { return ticks->load() >= 3; });
    }
    // Read only after the inner scope has destroyed the timer; any later tick would make the two
    // counts differ.
    const int atEnd = ticks->load();
    std::this_thread::sleep_for(60ms); // three intervals: no tick after the end is time checked
    EXPECT_EQ(ticks->load(), atEnd);
}

TEST(SftpRepeatingTimerTests, CanBeDroppedFromItsOwnTick)
{
    // The mutex guards the timer pointer, which the test thread fills and the tick empties.
    struct Holder {
        std::mutex mutex;
        std::unique_ptr<RepeatingTimer> timer;
    };
    auto dropped = std::make_shared<std::promise<void>>();
    auto holder = std::make_shared<Holder>();
    {
        std::lock_guard made(holder->mutex); // a tick waits until the timer is in place
        // The callback keeps the holder alive and the holder owns the timer; moving the timer out
        // in the tick breaks that cycle.
        holder->timer = std::make_unique<RepeatingTimer>("test.timer", 10ms, [holder, dropped] {
            std::unique_lock lock(holder->mutex);
            // The move leaves the holder's pointer null, so a further tick would skip the block
            // and not set the promise a second time, which would throw.
            if (std::unique_ptr<RepeatingTimer> timer = std::move(holder->timer)) {
                lock.unlock();
                timer.reset(); // the timer goes on its own thread, from its own tick
                dropped->set_value();
            }
        });
    }
    // The bounded wait turns a destruction that hangs into a failed expectation here.
    EXPECT_EQ(dropped->get_future().wait_for(5s), std::future_status::ready);
}

struct EntryCase {
    const char *name;
    // Filled in libssh2's order: flags, size, uid, gid, permissions, access time, modification
    // time.
    LIBSSH2_SFTP_ATTRIBUTES attributes;
    RemoteEntry expected;
};

class SftpEntryTests : public ::testing::TestWithParam<EntryCase> {};

TEST_P(SftpEntryTests, ReadsTheAttributesTheServerSent)
{
    EXPECT_EQ(makeSFTPEntry("n", GetParam().attributes), GetParam().expected);
}

// The flags say which fields of a record count as sent; owner and group are not among them.
constexpr unsigned long all =
    LIBSSH2_SFTP_ATTR_SIZE | LIBSSH2_SFTP_ATTR_PERMISSIONS | LIBSSH2_SFTP_ATTR_ACMODTIME;

// The mode's high bits choose the kind and the rest stay as permissions: 0100644 gives a file with
// 0644, 041777 a directory with 01777. The date is the modification time, so "file" expects 86400
// and not the access time 1. With no flags set, the filled-in fields are ignored. A size of 1ULL
// << 63 is one above the largest signed 64-bit value and is expected to be left out.
INSTANTIATE_TEST_SUITE_P(
    Records, SftpEntryTests,
    ::testing::Values(
        EntryCase{"file",
                  {all, 42, 0, 0, 0100644, 1, 86400},
                  {"n", RemoteEntry::Kind::file, 42, Date(std::chrono::seconds(86400)), 0644}},
        EntryCase{"folderWithStickyBit",
                  {all, 4096, 0, 0, 041777, 0, 0},
                  {"n", RemoteEntry::Kind::directory, 4096, Date{}, 01777}},
        EntryCase{"symlink",
                  {all, 3, 0, 0, 0120777, 0, 5},
                  {"n", RemoteEntry::Kind::symlink, 3, Date(std::chrono::seconds(5)), 0777}},
        EntryCase{"device", {all, 0, 0, 0, 020666, 0, 0}, {"n", RemoteEntry::Kind::other, 0, Date{}, 0666}},
        EntryCase{"nothingSent", {0, 42, 0, 0, 0100644, 1, 2}, {"n", RemoteEntry::Kind::other, {}, {}, 0}},
        EntryCase{"sizeBeyondSigned",
                  {LIBSSH2_SFTP_ATTR_SIZE, 1ULL << 63, 0, 0, 0, 0, 0},
                  {"n", RemoteEntry::Kind::other, {}, {}, 0}}),
    [](const auto &info) { return std::string(info.param.name); });

struct ComponentCase {
    const char *path;
    const char *name;
};

class SftpLastComponentTests : public ::testing::TestWithParam<ComponentCase> {};

TEST_P(SftpLastComponentTests, NamesThePathsLastComponent)
{
    EXPECT_EQ(lastPathComponent(GetParam().path), GetParam().name);
}

// Trailing slashes do not count, so "/a/b//" gives "b", while a path of slashes alone gives a
// single "/".
INSTANTIATE_TEST_SUITE_P(Paths, SftpLastComponentTests,
                         ::testing::Values(ComponentCase{"/a/b", "b"}, ComponentCase{"/a/b//", "b"},
                                           ComponentCase{"/", "/"}, ComponentCase{"///", "/"},
                                           ComponentCase{"name", "name"}, ComponentCase{"dir/", "dir"},
                                           ComponentCase{"/top", "top"}));

} // namespace
} // namespace corvane
