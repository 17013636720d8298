// The hand-over between a transfer's server side and its file side, and the reading ahead and writing behind
// built on it: chunks keep their order and bytes, the bytes waiting stay bounded, a stop or a finish ends a
// transfer part-way, and a failure on either side reaches the other.

#include "SFTPAdapter/ChunkHandOver.h"
#include "SFTPAdapter/ReadAhead.h"
#include "SFTPAdapter/WriteBehind.h"
#include "TransferCore/TransferError.h"
#include "tests/SFTPAdapter/ErrorCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <numeric>
#include <thread>
#include <vector>

namespace corvane {
namespace {

using test::errorOf;

Bytes chunkOf(std::size_t size, std::uint8_t first)
{
    Bytes bytes(size);
    std::iota(bytes.begin(), bytes.end(), first);
    return bytes;
}

TransferError diskFull()
{
    return TransferError(TransferErrorCategory::quotaOrSpace, std::nullopt, "the disk is full");
}

TEST(ChunkHandOverTests, ChunksArriveInOrderWhileTheBytesWaitingStayBounded)
{
    constexpr std::size_t limit = 1000;
    constexpr std::size_t largest = 700;
    ChunkHandOver handOver(limit);
    std::vector<Bytes> given;
    for (std::size_t index = 0; index < 200; ++index)
        given.push_back(chunkOf(1 + (index * 37) % largest, static_cast<std::uint8_t>(index)));
    std::thread giver([&] {
        for (const Bytes &chunk : given)
            ASSERT_TRUE(handOver.give(chunk));
        handOver.close();
    });
    std::vector<Bytes> taken;
    for (Bytes chunk = handOver.take({}); !chunk.empty(); chunk = handOver.take({})) {
        // A chunk is given only while less than the limit waits.
        EXPECT_LT(handOver.waitingBytes(), limit + largest);
        taken.push_back(std::move(chunk));
    }
    giver.join();
    EXPECT_EQ(taken, given);
    EXPECT_TRUE(handOver.take({}).empty()); // the end repeats
}

TEST(ChunkHandOverTests, AFailureComesAfterTheChunksGivenBeforeItAndRepeats)
{
    ChunkHandOver handOver(1 << 20);
    ASSERT_TRUE(handOver.give(chunkOf(3, 1)));
    ASSERT_TRUE(handOver.give(chunkOf(4, 2)));
    handOver.fail(std::make_exception_ptr(diskFull()));
    EXPECT_EQ(handOver.take({}), chunkOf(3, 1));
    EXPECT_EQ(handOver.take({}), chunkOf(4, 2));
    EXPECT_EQ(errorOf([&] { handOver.take({}); }).message(), "the disk is full");
    EXPECT_EQ(errorOf([&] { handOver.take({}); }).message(), "the disk is full");
}

TEST(ChunkHandOverTests, AStoppedTakerReleasesAGiverThatWaitsForRoom)
{
    ChunkHandOver handOver(10);
    auto giving = std::async(std::launch::async, [&] {
        std::size_t given = 0;
        while (handOver.give(chunkOf(10, 0)))
            ++given;
        return given;
    });
    EXPECT_EQ(handOver.take({}).size(), 10u); // the giver is under way
    handOver.stop();
    EXPECT_GE(giving.get(), 1u);
    EXPECT_FALSE(handOver.give(chunkOf(1, 0)));
    EXPECT_TRUE(handOver.take({}).empty()); // what waited is dropped
}

TEST(ChunkHandOverTests, AStoppedGiverReleasesATakerThatWaits)
{
    ChunkHandOver handOver(10);
    auto taking = std::async(std::launch::async, [&] { return handOver.take({}); });
    handOver.stop();
    EXPECT_TRUE(taking.get().empty());
}

TEST(ChunkHandOverTests, AStopEndsAWaitOnEitherSideAsCancelled)
{
    ChunkHandOver handOver(10);
    std::stop_source taking;
    auto taker =
        std::async(std::launch::async, [&] { return errorOf([&] { handOver.take(taking.get_token()); }); });
    taking.request_stop();
    EXPECT_EQ(taker.get().category(), TransferErrorCategory::cancelled);

    ASSERT_TRUE(handOver.give(chunkOf(10, 0)));
    std::stop_source giving;
    giving.request_stop();
    EXPECT_EQ(errorOf([&] { handOver.give(chunkOf(10, 0), giving.get_token()); }).category(),
              TransferErrorCategory::cancelled);
    EXPECT_EQ(handOver.take({}).size(), 10u); // what was given before stays
}

// A read function that delivers `sizes` one read at a time, then the end, or `failure` in place of the end.
struct ScriptedReads {
    std::vector<std::size_t> sizes;
    std::exception_ptr failure{};
    std::size_t next = 0;
    std::uint8_t counter = 0;

    Bytes operator()(std::stop_token)
    {
        if (next == sizes.size()) {
            if (failure)
                std::rethrow_exception(failure);
            return {};
        }
        Bytes chunk = chunkOf(sizes[next++], counter);
        counter = static_cast<std::uint8_t>(counter + chunk.size());
        return chunk;
    }
};

struct ReadAheadCase {
    const char *name;
    std::vector<std::size_t> sizes;
    std::size_t maxLength;
};

class ReadAheadTakeTests : public testing::TestWithParam<ReadAheadCase> {};

TEST_P(ReadAheadTakeTests, DeliversEveryByteInOrderNeverMoreThanAsked)
{
    const ReadAheadCase &given = GetParam();
    ReadAhead ahead(64, ScriptedReads{given.sizes});
    Bytes all;
    for (Bytes part = ahead.take(given.maxLength, {}); !part.empty();
         part = ahead.take(given.maxLength, {})) {
        EXPECT_LE(part.size(), given.maxLength);
        all.insert(all.end(), part.begin(), part.end());
    }
    const std::size_t total = std::accumulate(given.sizes.begin(), given.sizes.end(), std::size_t{0});
    EXPECT_EQ(all, chunkOf(total, 0));
    EXPECT_TRUE(ahead.take(given.maxLength, {}).empty());
}

INSTANTIATE_TEST_SUITE_P(Reads, ReadAheadTakeTests,
                         testing::Values(ReadAheadCase{"ShortReads", {3, 1, 7, 2}, 16},
                                         ReadAheadCase{"ChunksLargerThanAsked", {9, 30, 5}, 4},
                                         ReadAheadCase{"ExactlyAsked", {8, 8, 8}, 8},
                                         ReadAheadCase{"LargerThanTheLimit", {200, 1}, 300},
                                         ReadAheadCase{"NothingAtAll", {}, 8}),
                         [](const testing::TestParamInfo<ReadAheadCase> &info) {
                             return std::string(info.param.name);
                         });

TEST(ReadAheadTests, AFailedReadFailsTheTakeAfterTheBytesReadBeforeIt)
{
    ReadAhead ahead(1 << 20, ScriptedReads{{5, 6}, std::make_exception_ptr(TransferError::cancelled())});
    EXPECT_EQ(ahead.take(100, {}).size(), 5u);
    EXPECT_EQ(ahead.take(100, {}).size(), 6u);
    EXPECT_EQ(errorOf([&] { ahead.take(100, {}); }).category(), TransferErrorCategory::cancelled);
}

// A read that waits for its stop token, as a read waiting on a silent server waits for its cancellation.
Bytes readUntilStopped(std::stop_token stop, std::atomic<bool> &stopped)
{
    std::mutex lock;
    std::condition_variable_any woken;
    std::unique_lock guard(lock);
    woken.wait(guard, stop, [] { return false; });
    stopped = true;
    throw TransferError::cancelled();
}

TEST(ReadAheadTests, AStopWhileTheCallerWaitsCancelsTheReadUnderWay)
{
    std::atomic<bool> readStopped = false;
    ReadAhead ahead(1 << 20, [&](std::stop_token stop) { return readUntilStopped(stop, readStopped); });
    std::stop_source caller;
    auto taking =
        std::async(std::launch::async, [&] { return errorOf([&] { ahead.take(10, caller.get_token()); }); });
    caller.request_stop();
    EXPECT_EQ(taking.get().category(), TransferErrorCategory::cancelled);
    ahead.finish(); // returns: the read under way was cancelled
    EXPECT_TRUE(readStopped);
}

TEST(ReadAheadTests, AFinishPartWayLetsTheReadUnderWayEndAndReadsNothingMore)
{
    std::atomic<int> reads = 0;
    ReadAhead ahead(16, [&](std::stop_token) {
        ++reads;
        return chunkOf(8, 0);
    });
    EXPECT_EQ(ahead.take(8, {}).size(), 8u);
    ahead.finish();
    const int afterFinish = reads;
    ahead.finish();
    EXPECT_EQ(reads, afterFinish);
    EXPECT_LE(afterFinish, 4); // the one taken, two waiting and one being handed over or read
}

TEST(WriteBehindTests, SendsEveryChunkInOrderAndSettleWaitsForTheLast)
{
    std::vector<Bytes> sent;
    WriteBehind behind(10, [&](const Bytes &chunk, std::stop_token) { sent.push_back(chunk); });
    std::vector<Bytes> given;
    for (std::uint8_t index = 0; index < 50; ++index) {
        given.push_back(chunkOf(1 + index % 7, index));
        behind.give(given.back(), {});
    }
    behind.settle({});
    EXPECT_EQ(sent, given); // read after settle: the thread is done with them
    behind.finish();
}

TEST(WriteBehindTests, AFailedSendFailsALaterGiveOrTheSettle)
{
    WriteBehind behind(1 << 20, [](const Bytes &chunk, std::stop_token) {
        if (chunk.size() == 2)
            throw diskFull();
    });
    behind.give(chunkOf(1, 0), {});
    behind.give(chunkOf(2, 0), {});
    const TransferError error = errorOf([&] {
        for (;;)
            behind.give(chunkOf(3, 0), {});
    });
    EXPECT_EQ(error.message(), "the disk is full");
    EXPECT_TRUE(behind.failed());
    EXPECT_EQ(errorOf([&] { behind.settle({}); }).message(), "the disk is full");
}

TEST(WriteBehindTests, AStopWhileTheWriterWaitsCancelsTheSendUnderWay)
{
    std::atomic<bool> sendStopped = false;
    std::promise<void> sending;
    WriteBehind behind(1, [&](const Bytes &, std::stop_token stop) {
        sending.set_value();
        readUntilStopped(stop, sendStopped);
    });
    behind.give(chunkOf(1, 0), {});
    sending.get_future().wait(); // the send waits
    std::stop_source writer;
    auto settling =
        std::async(std::launch::async, [&] { return errorOf([&] { behind.settle(writer.get_token()); }); });
    writer.request_stop();
    EXPECT_EQ(settling.get().category(), TransferErrorCategory::cancelled);
    behind.finish();
    EXPECT_TRUE(sendStopped);
}

// A stop that comes while the caller is elsewhere (a pause while it writes the last chunk where it goes)
// cancels nothing under way: a cancelled wait on the server would end the connection the resumed transfer
// goes on with. The caller's close ends the work.
TEST(WriteBehindTests, AStopThatComesWhileTheWriterIsElsewhereLetsTheSendsEnd)
{
    std::atomic<int> sends = 0;
    std::atomic<bool> cancelled = false;
    WriteBehind behind(1 << 20, [&](const Bytes &, std::stop_token stop) {
        ++sends;
        cancelled = cancelled || stop.stop_requested();
    });
    std::stop_source writer;
    behind.give(chunkOf(1, 0), writer.get_token());
    behind.give(chunkOf(2, 0), writer.get_token());
    writer.request_stop(); // while the writer is not in a call of the writer
    behind.finish();
    EXPECT_EQ(sends, 2);
    EXPECT_FALSE(cancelled);
}

TEST(ReadAheadTests, AStopThatComesWhileTheCallerIsElsewhereLetsTheReadEnd)
{
    std::atomic<bool> cancelled = false;
    ReadAhead ahead(8, [&](std::stop_token stop) {
        cancelled = cancelled || stop.stop_requested();
        return chunkOf(4, 0);
    });
    std::stop_source caller;
    EXPECT_EQ(ahead.take(10, caller.get_token()).size(), 4u);
    caller.request_stop(); // while the caller writes the chunk somewhere
    ahead.finish();
    EXPECT_FALSE(cancelled);
}

TEST(WriteBehindTests, AFinishSendsWhatWaits)
{
    std::atomic<std::size_t> sent = 0;
    {
        WriteBehind behind(1 << 20, [&](const Bytes &chunk, std::stop_token) { sent += chunk.size(); });
        for (int index = 0; index < 10; ++index)
            behind.give(chunkOf(100, 0), {});
    }
    EXPECT_EQ(sent, 1000u);
}

} // namespace
} // namespace corvane
