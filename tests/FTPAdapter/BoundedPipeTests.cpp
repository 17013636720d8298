/*
 * Checks a byte queue that one thread fills and another drains, and the flag that stops a
 * transfer. Put blocks while the queue is at capacity, and get blocks while it is empty and not
 * finished. Finish ends both waits: later puts are refused, queued bytes can still be read, and an
 * empty result then marks the end. A failure given to finish stays readable beside the data. The
 * threaded tests read results shared with a worker only after joining it, or through an atomic.
 */
#include "FTPAdapter/BoundedPipe.h"
#include "FTPAdapter/FTPProgressCallback.h"
#include "tests/support/Eventually.h"
#include "tests/support/ThreadStates.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

namespace corvane {
namespace {

Bytes filled(std::size_t size, std::uint8_t value = 7)
{
    return Bytes(size, value);
}

TransferError failure(const char *message)
{
    return TransferError(TransferErrorCategory::network, std::nullopt, message);
}

TEST(BoundedPipeTest, TakesAcrossBlocksInOrder)
{
    BoundedPipe pipe;
    pipe.put(Bytes{1, 2, 3});
    pipe.put(Bytes{4, 5, 6, 7, 8});
    pipe.put(Bytes{9, 10});
    EXPECT_EQ(pipe.get(4), (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(pipe.queued(), 6u);
    EXPECT_EQ(pipe.get(4), (Bytes{5, 6, 7, 8}));
    EXPECT_EQ(pipe.queued(), 2u);
    // Asks for 4 bytes with 2 queued: get returns what is there instead of waiting for the full
    // count.
    EXPECT_EQ(pipe.get(4), (Bytes{9, 10}));
    EXPECT_EQ(pipe.queued(), 0u);
}

TEST(BoundedPipeTest, EmptyBytesAppendNothing)
{
    BoundedPipe pipe;
    EXPECT_EQ(pipe.put(Bytes{}), BoundedPipe::PutResult::accepted);
    EXPECT_EQ(pipe.queued(), 0u);
    // With a byte queued, the zero-length get below has something it could wrongly take.
    pipe.put(Bytes{1});
    std::uint8_t byte = 0;
    EXPECT_EQ(pipe.get(&byte, 0), 0u);
    EXPECT_EQ(pipe.queued(), 1u);
}

TEST(BoundedPipeTest, AdmitsAWholeBlockBelowCapacity)
{
    BoundedPipe pipe;
    pipe.put(filled(BoundedPipe::capacity - 1));
    // Room is judged by what is queued before the put, not after it. At capacity - 1 there is
    // room, so all 16384 bytes go in and the queue passes its capacity by 16383.
    EXPECT_EQ(pipe.put(filled(16384)), BoundedPipe::PutResult::accepted);
    EXPECT_EQ(pipe.queued(), BoundedPipe::capacity - 1 + 16384);
}

TEST(BoundedPipeTest, ProducerAtCapacityWaitsForTheConsumer)
{
    BoundedPipe pipe;
    pipe.put(filled(BoundedPipe::capacity));
    std::atomic<bool> appended = false;
    std::promise<pid_t> producerThread;
    std::thread producer([&] {
        // Built before the thread id is handed over, so allocating the block cannot be mistaken
        // for the sleep inside put.
        const Bytes bytes = filled(10);
        producerThread.set_value(test::currentThreadId());
        pipe.put(bytes);
        appended = true;
    });
    // The producer has either appended or gone to sleep in its put, waiting for room.
    const pid_t producing = producerThread.get_future().get();
    ASSERT_TRUE(test::eventually([&] { return appended || test::sleepsOnFutex(producing); }));
    EXPECT_FALSE(appended) << "a full pipe took more bytes";
    // One byte out brings the queue to capacity - 1, which is enough to admit the whole waiting
    // block of 10.
    EXPECT_EQ(pipe.get(1).size(), 1u);
    producer.join();
    EXPECT_EQ(pipe.queued(), BoundedPipe::capacity - 1 + 10);
}

TEST(BoundedPipeTest, FinishReleasesAndRefusesAWaitingProducer)
{
    BoundedPipe pipe;
    pipe.put(filled(BoundedPipe::capacity));
    BoundedPipe::PutResult result = BoundedPipe::PutResult::accepted;
    // The pipe is full, so this put cannot succeed before finish. Whether finish finds it asleep
    // or comes first, the result is the same refusal.
    std::thread producer([&] { result = pipe.put(filled(10)); });
    pipe.finish();
    producer.join();
    EXPECT_EQ(result, BoundedPipe::PutResult::refused);
    EXPECT_EQ(pipe.queued(), BoundedPipe::capacity);
}

TEST(BoundedPipeTest, QueuedBytesComeBeforeTheFailure)
{
    BoundedPipe pipe;
    pipe.put(Bytes{1, 2, 3});
    pipe.finish(failure("lost"));
    EXPECT_EQ(pipe.get(2), (Bytes{1, 2}));
    EXPECT_EQ(pipe.get(2), (Bytes{3}));
    // The end shows only once the queue is drained, so a reader must ask for the failure after an
    // empty get, not before.
    EXPECT_TRUE(pipe.get(2).empty());
    ASSERT_TRUE(pipe.failure());
    EXPECT_EQ(pipe.failure()->message(), "lost");
}

TEST(BoundedPipeTest, KeepsTheFirstFailure)
{
    BoundedPipe clean;
    clean.finish();
    // A finish without a failure leaves the place free, so a later failure is still recorded. Once
    // one is held, as in the second pipe, further ones are ignored.
    clean.finish(failure("later"));
    ASSERT_TRUE(clean.failure());
    EXPECT_EQ(clean.failure()->message(), "later");

    BoundedPipe twice;
    twice.finish(failure("first"));
    twice.finish(failure("second"));
    EXPECT_EQ(twice.failure()->message(), "first");
}

TEST(BoundedPipeTest, ConsumerWaitsUntilBytesOrTheEnd)
{
    BoundedPipe pipe;
    Bytes got;
    // The consumer may start before or after the put; it gets the byte either way, and does not
    // wait for the other 99.
    std::thread consumer([&] { got = pipe.get(100); });
    pipe.put(Bytes{42});
    consumer.join();
    EXPECT_EQ(got, Bytes{42});

    std::thread waitsForEnd([&] { got = pipe.get(100); });
    pipe.finish();
    waitsForEnd.join();
    EXPECT_TRUE(got.empty());
}

// A stream of uneven pieces, as libcurl hands them over, read back by a consumer of another thread: every
// byte arrives once and in order, whether the consumer takes whole blocks, parts of them or more than one.
struct StreamCase {
    const char *name;
    std::size_t readSize;
    bool intoBuffer; // the consumer copies into its own buffer, as an upload's libcurl callback does
};

class BoundedPipeStreamTest : public testing::TestWithParam<StreamCase> {};

TEST_P(BoundedPipeStreamTest, EveryByteArrivesOnceAndInOrder)
{
    // Ends 12345 bytes past a multiple of 256 KiB, so the reads cannot all be full ones.
    constexpr std::size_t total = 9 * 1024 * 1024 + 12345;
    const auto byteAt = [](std::size_t position) {
        // The second term breaks the period of 256 that position * 7 alone would have: position 0
        // gives 0, while position 256 gives 1792 + 1, which is 1 as a byte. Blocks that are
        // swapped or repeated therefore show up as misplaced bytes.
        return static_cast<std::uint8_t>(position * 7 + position / 251);
    };
    BoundedPipe pipe;
    std::thread producer([&] {
        std::size_t sent = 0;
        for (std::size_t piece = 1; sent < total; ++piece) {
            // Sizes run from 1 byte to 300 KiB: piece 1 is 40010 bytes, and piece 8 wraps round to
            // 12873. The last piece is cut to what remains.
            const std::size_t size = std::min(total - sent, (piece * 40'009) % (300 * 1024) + 1);
            Bytes bytes(size);
            for (std::size_t i = 0; i < size; ++i)
                bytes[i] = byteAt(sent + i);
            // Leaves the loop without returning, so that finish is still reached; otherwise the
            // consumer would wait for more bytes forever.
            if (pipe.put(bytes) != BoundedPipe::PutResult::accepted) {
                ADD_FAILURE() << "the pipe refused a piece";
                break;
            }
            sent += size;
        }
        pipe.finish();
    });

    std::size_t received = 0;
    std::size_t misplaced = 0;
    Bytes buffer(GetParam().readSize);
    for (;;) {
        Bytes taken;
        if (GetParam().intoBuffer)
            taken.assign(buffer.begin(), buffer.begin() + pipe.get(buffer.data(), buffer.size()));
        else
            taken = pipe.get(GetParam().readSize);
        // Get waits for bytes or the end, so nothing taken means the producer has finished and the
        // queue is empty.
        if (taken.empty())
            break;
        ASSERT_LE(taken.size(), GetParam().readSize);
        for (std::size_t i = 0; i < taken.size(); ++i)
            misplaced += taken[i] != byteAt(received + i);
        received += taken.size();
    }
    producer.join();
    EXPECT_EQ(received, total);
    EXPECT_EQ(misplaced, 0u);
    EXPECT_FALSE(pipe.failure());
}

INSTANTIATE_TEST_SUITE_P(Reads, BoundedPipeStreamTest,
                         testing::Values(StreamCase{"WholeBlocks", BoundedPipe::blockSize, false},
                                         StreamCase{"PartsOfBlocks", 100'000, false},
                                         StreamCase{"MoreThanABlock", 3 * BoundedPipe::blockSize, false},
                                         StreamCase{"IntoABuffer", 256 * 1024, true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(CancelFlagTest, RaisesOnceAndStopsTheProgressCallback)
{
    CancelFlag flag;
    EXPECT_FALSE(flag.isRaised());
    // For libcurl, 0 means carry on and any other value aborts the transfer. The byte counts are
    // zero here, so the answer depends on the flag alone.
    EXPECT_EQ(ftpProgressCallback(progressData(flag), 0, 0, 0, 0), 0);
    flag.raise();
    // Raising twice leaves the flag raised; it does not toggle.
    flag.raise();
    EXPECT_TRUE(flag.isRaised());
    EXPECT_EQ(ftpProgressCallback(progressData(flag), 0, 0, 0, 0), 1);
    EXPECT_EQ(ftpProgressCallback(nullptr, 0, 0, 0, 0), 0) << "no flag never aborts";
}

} // namespace
} // namespace corvane
