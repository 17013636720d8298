// The chunk pump between a real local reader and writer: a checkpoint (sync, stored offset, progress event)
// every interval and nowhere else, none stored for a writer that cannot sync, sides on the errors that leave
// it, and a position that stays true when it fails.

#include "tests/TransferCore/Execution/ExecutorTestSupport.h"
#include "tests/support/Eventually.h"
#include "tests/support/ThreadStates.h"

#include "LocalFS/LocalFileService.h"
#include "TransferCore/Execution/ChunkPump.h"
#include "TransferCore/SyncBesideWriting.h"

#include <gmock/gmock.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

namespace corvane::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// Runs the pump with the reader and writer that the fixture's services open, so tests can look at
// the services' recorded calls, the store's calls and the sink's events afterwards.
class ChunkPumpTest : public ExecutorTest {
public:
    // Pumps `size` bytes of the source into the partial file from the position given.
    void pump(std::size_t size, PumpPosition &position)
    {
        writeFile(source("in.bin"), patternBytes(size));
        const ExecutorContext context(locations, store, sink, configuration);
        // Reader and writer are opened at the same offset; if they differed, bytes would land at
        // the wrong place in the partial file. `size` stays the total of the whole file even for a
        // later starting offset.
        const std::unique_ptr<ByteReader> reader =
            sourceService->openReader(source("in.bin"), position.offset, {});
        const std::unique_ptr<ByteWriter> writer =
            destinationService->openWriter(target("out.part"), position.offset, {});
        // The position is passed by reference, so a test can still read how far the pump got after
        // this call has thrown.
        pumpChunks(context, item, *reader, *writer, static_cast<std::int64_t>(size), position, {});
    }

    // The item names the final target "out", while the bytes go to "out.part", the name the sync
    // calls are recorded under.
    TransferItem item = newItem(source("in.bin"), target("out"));
};

TEST_F(ChunkPumpTest, EmptySourceWritesStoresAndSendsNothing)
{
    PumpPosition position;
    pump(0, position);
    EXPECT_EQ(position.offset, 0);
    EXPECT_THAT(destinationService->calls.startingWith("write"), IsEmpty());
    EXPECT_THAT(store->calls.all(), IsEmpty());
    EXPECT_THAT(sink->events(), IsEmpty());
}

TEST_F(ChunkPumpTest, SourceOfExactlyOneIntervalTakesOneCheckpoint)
{
    PumpPosition position;
    // 16384 bytes are one checkpoint interval, or four chunks of 4096. The checkpoint falls on the
    // very last byte, so nothing is left over since it and no second one follows at the end.
    pump(16384, position);
    EXPECT_EQ(position.offset, 16384);
    EXPECT_EQ(position.sinceCheckpoint, 0);
    EXPECT_THAT(destinationService->calls.startingWith("sync"), ElementsAre("sync " + target("out.part")));
    EXPECT_THAT(store->calls.all(), ElementsAre("updateItemProgress transferring 16384 unverified"));
    EXPECT_THAT(sink->events(), ElementsAre("progress 16384/16384"));
    EXPECT_EQ(sha256sum(target("out.part")), sha256sum(source("in.bin")));
}

TEST_F(ChunkPumpTest, ChunksAreAtMostTheChunkSizeAndCheckpointsComeEveryInterval)
{
    PumpPosition position{0, 0};
    pump(50000, position);
    EXPECT_EQ(destinationService->calls.startingWith("write").size(), 13u); // 12 full chunks and 848 bytes
    EXPECT_THAT(sink->events(),
                ElementsAre("progress 16384/50000", "progress 32768/50000", "progress 49152/50000"));
    // The last 848 bytes do not fill an interval. They are written but get no checkpoint from the
    // pump, so the caller must deal with this remainder itself.
    EXPECT_EQ(position.sinceCheckpoint, 50000 - 49152);
}

TEST_F(ChunkPumpTest, WriterThatCannotSyncGetsProgressButNoStoredOffset)
{
    destinationService->writersCanSync = false;
    PumpPosition position;
    // 40000 bytes pass the interval marks at 16384 and 32768. Both still give a progress event,
    // but an offset is stored only after a sync, so the store sees no call at all.
    pump(40000, position);
    EXPECT_THAT(sink->events(), ElementsAre("progress 16384/40000", "progress 32768/40000"));
    EXPECT_THAT(store->calls.all(), IsEmpty());
    EXPECT_THAT(destinationService->calls.startingWith("sync"), IsEmpty());
}

TEST_F(ChunkPumpTest, StoreThatRefusesACheckpointEndsThePumpWithItsError)
{
    storeRefuses("updateItemProgress");
    PumpPosition position;
    // The store refuses at the first checkpoint. By then the position has moved on to 16384, while
    // the count since the last checkpoint is reset only once a checkpoint succeeds. The event
    // comes after the store call, so none is sent.
    EXPECT_THROW(pump(40000, position), std::runtime_error);
    EXPECT_EQ(position.offset, 16384) << "the chunk was written before the checkpoint";
    EXPECT_EQ(position.sinceCheckpoint, 16384) << "the checkpoint was not taken";
    EXPECT_THAT(sink->events(), IsEmpty());
}

// A local writer whose syncs beside the writing are written down, with the bytes written when each was asked
// for, in `log`. The first sync may be held until the pump has written `firstHeldUntil` bytes, and made to
// fail; `beforeWrite` sees the count written before each write.
class LoggedSyncWriter final : public ByteWriter, public SyncBesideWriting {
public:
    // The log is kept by reference and must outlive the writer. The inner writer starts at offset
    // 0, which matches `written_` counting from 0.
    LoggedSyncWriter(const std::string &path, CallLog &log)
        : inner_(LocalFileService().openWriter(path, 0, {})), log_(log)
    {}
    void write(std::span<const std::uint8_t> bytes, std::stop_token stop) override
    {
        // Called before the mutex is taken, because the callback may ask `syncsAsked()`, which
        // locks the same mutex.
        if (beforeWrite)
            beforeWrite(writtenSoFar());
        inner_->write(bytes, stop);
        std::lock_guard lock(mutex_);
        // Counted after the inner write has returned, so `written_` never includes bytes the inner
        // writer has not yet taken. The notification wakes a held first sync.
        written_ += static_cast<std::int64_t>(bytes.size());
        wrote_.notify_all();
    }
    bool canSync() const override { return true; }
    void sync(std::stop_token stop) override { inner_->sync(stop); }
    std::function<void()> syncBeside() override
    {
        std::lock_guard lock(mutex_);
        const bool first = syncsAsked_++ == 0;
        // The inner sync and the byte count are fixed when the sync is asked for, not when it
        // runs. "synced 16384" thus names the offset the sync vouches for, however much was
        // written since. The function also holds `this`, so the writer must still exist when it
        // runs.
        return [sync = dynamic_cast<SyncBesideWriting &>(*inner_).syncBeside(), written = written_, first,
                this] {
            if (!first) {
                sync();
            } else {
                std::unique_lock lock(mutex_);
                // The bounded wait turns a deadlock into a finding. If the pump waited for this
                // sync, `written_` could not grow, and after 10 seconds the log would get a line
                // the tests do not expect. With `firstHeldUntil` at 0 the condition holds at once.
                if (!wrote_.wait_for(lock, std::chrono::seconds(10),
                                     [this] { return written_ >= firstHeldUntil; }))
                    log_.add("the pump waited for the sync");
                // Thrown before the inner sync and before the "synced" line, so a failed sync
                // leaves no trace in the log. The error names no side; the pump has to add it.
                if (firstFails)
                    throw TransferError(TransferErrorCategory::localFilesystem, std::nullopt, "no space");
                sync();
            }
            log_.add("synced " + std::to_string(written));
        };
    }
    void finish(std::stop_token stop) override { inner_->finish(stop); }
    void close() noexcept override { inner_->close(); }

    std::int64_t firstHeldUntil = 0;
    bool firstFails = false;
    std::function<void(std::int64_t written)> beforeWrite;

    int syncsAsked()
    {
        std::lock_guard lock(mutex_);
        return syncsAsked_;
    }

private:
    std::int64_t writtenSoFar()
    {
        std::lock_guard lock(mutex_);
        return written_;
    }

    std::unique_ptr<ByteWriter> inner_;
    CallLog &log_;
    std::mutex mutex_;
    std::condition_variable wrote_;
    std::int64_t written_ = 0;
    int syncsAsked_ = 0;
};

TEST_F(ChunkPumpTest, ASyncBesideTheWritingHoldsNeitherTheDataNorAnOffsetItHasNotMadeDurable)
{
    constexpr std::int64_t size = 1'000'000;
    writeFile(source("in.bin"), patternBytes(size));
    CallLog order;
    // Store calls go into the same log as the syncs, which is what makes their order relative to
    // each other visible.
    store->before = [&](const std::string &call) { order.add(call); };
    // The thread the first checkpoint ran on, once its progress event is sent.
    std::promise<pid_t> firstProgress;
    // The exchange lets only the first event through, since setting a promise twice throws. The
    // thread id is taken inside the callback because the event is sent on the thread that ran the
    // checkpoint.
    sink->onEvent = [&, sent = false](const TransferEvent &) mutable {
        if (!std::exchange(sent, true))
            firstProgress.set_value(test::currentThreadId());
    };
    const ExecutorContext context(locations, store, sink, configuration);
    const auto reader = LocalFileService().openReader(source("in.bin"), 0, {});
    LoggedSyncWriter writer(target("out.part"), order);
    writer.firstHeldUntil = 40960; // past the next interval, at 32768
    // Past the hold, the data waits until the first checkpoint has settled (its thread has ended once its
    // event is sent), so that the next one is asked for before the data runs out.
    writer.beforeWrite = [&writer, progressSent = firstProgress.get_future().share()](std::int64_t written) {
        if (written < 45056 || writer.syncsAsked() > 1)
            return;
        if (progressSent.wait_for(std::chrono::seconds(10)) == std::future_status::ready)
            test::eventually([&] { return test::threadEnded(progressSent.get()); }, std::chrono::seconds(10));
    };
    PumpPosition position;
    pumpChunks(context, item, *reader, writer, size, position, {});

    // Each checkpoint stores its offset once its sync has returned, the next one starting only after that;
    // the one due while the first was syncing was not waited for but taken after it had returned.
    const std::vector<std::string> calls = order.all();
    // Each checkpoint leaves a pair of lines, a sync and a store call, so at least two checkpoints
    // give at least four lines and the count is even.
    ASSERT_GE(calls.size(), 4u) << testing::PrintToString(calls);
    ASSERT_EQ(calls.size() % 2, 0u) << testing::PrintToString(calls);
    EXPECT_EQ(calls[0], "synced 16384");
    std::vector<std::string> progress;
    std::int64_t previous = 0;
    for (std::size_t i = 0; i < calls.size(); i += 2) {
        ASSERT_TRUE(calls[i].starts_with("synced ")) << calls[i];
        // Skips the seven characters of "synced " to read the offset.
        const std::int64_t offset = std::stoll(calls[i].substr(7));
        EXPECT_EQ(calls[i + 1], "updateItemProgress transferring " + std::to_string(offset) + " unverified");
        EXPECT_GE(offset - previous, 16384) << "checkpoints come at most once an interval";
        // Index 2 is the second checkpoint. It was due at 32768, while the first sync was held
        // until 40960, so an offset below 40960 would mean that two syncs had overlapped.
        if (i == 2) {
            EXPECT_GE(offset, 40960) << "the second checkpoint came before the first had returned";
        }
        previous = offset;
        progress.push_back("progress " + std::to_string(offset) + "/" + std::to_string(size));
    }
    EXPECT_EQ(sink->events(), progress);
    EXPECT_EQ(position.offset, size);
    // What was written after the last completed checkpoint remains counted, so the caller knows
    // how much is not yet covered by a stored offset.
    EXPECT_EQ(position.sinceCheckpoint, size - previous);
    writer.close();
    EXPECT_EQ(sha256sum(target("out.part")), sha256sum(source("in.bin")));
}

TEST_F(ChunkPumpTest, ASyncBesideTheWritingThatFailsEndsThePumpOnTheDestinationSide)
{
    writeFile(source("in.bin"), patternBytes(60000));
    const ExecutorContext context(locations, store, sink, configuration);
    const auto reader = LocalFileService().openReader(source("in.bin"), 0, {});
    CallLog order;
    LoggedSyncWriter writer(target("out.part"), order);
    // The failure comes at 40960 of 60000 bytes, while the pump is busy writing, so the error has
    // to travel from the sync back to the pumping call.
    writer.firstHeldUntil = 40960;
    writer.firstFails = true;
    PumpPosition position;
    try {
        pumpChunks(context, item, *reader, writer, 60000, position, {});
        ADD_FAILURE() << "the pump did not fail";
    } catch (const TransferError &error) {
        // The sync threw without a side; the pump filled in the destination, since that is where
        // syncing happens, and left the message alone.
        EXPECT_EQ(error.side(), TransferSide::destination);
        EXPECT_EQ(error.message(), "no space");
    }
    writer.close();
    // The log would have a line if the bounded wait had run out, so an empty log shows that
    // writing went on beside the held sync.
    EXPECT_THAT(order.all(), IsEmpty()) << "the pump waited for the sync";
    EXPECT_THAT(store->calls.all(), IsEmpty()) << "an offset was stored that was never made durable";
    EXPECT_THAT(sink->events(), IsEmpty());
    // The position counts written bytes, not durable ones, so it is past the hold although no
    // offset was stored.
    EXPECT_GE(position.offset, 40960);
}

// `sideThrown` is what the failing call puts in its error, and `sideLeaving` is what the caller of
// the pump must see.
struct SideRow {
    const char *name;
    const char *failingCall;
    std::optional<TransferSide> sideThrown;
    TransferSide sideLeaving;

    friend void PrintTo(const SideRow &row, std::ostream *out) { *out << row.name; }
};

// The fixture is already a test class, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class ChunkPumpSideTest : public ChunkPumpTest, public testing::WithParamInterface<SideRow> {};

TEST_P(ChunkPumpSideTest, FailureLeavesNamingTheSideItHappenedOn)
{
    const SideRow &row = GetParam();
    auto fail = [&row](std::string_view call, const std::string &) {
        if (call == row.failingCall)
            throw TransferError(TransferErrorCategory::protocolFailure, std::nullopt, "it failed",
                                row.sideThrown);
    };
    // The same hook goes on both services and the call name decides where it fires: "read" happens
    // on the source, "write" and "sync" on the destination.
    sourceService->before = fail;
    destinationService->before = fail;
    PumpPosition position;
    try {
        // 40000 bytes reach past the first interval, so the row that fails on "sync" does get a
        // sync to fail.
        pump(40000, position);
        FAIL() << "the pump did not fail";
    } catch (const TransferError &error) {
        EXPECT_EQ(error.side(), row.sideLeaving);
        EXPECT_EQ(error.message(), "it failed");
    }
}

// The first three rows leave the side empty, and the pump adds the one the call belongs to. The
// last row names the source in a failing write, and that must survive: the pump fills in a missing
// side but does not overwrite one that is set.
INSTANTIATE_TEST_SUITE_P(
    Sides, ChunkPumpSideTest,
    testing::Values(SideRow{"readWithoutSide", "read", std::nullopt, TransferSide::source},
                    SideRow{"writeWithoutSide", "write", std::nullopt, TransferSide::destination},
                    SideRow{"syncWithoutSide", "sync", std::nullopt, TransferSide::destination},
                    SideRow{"writeNamingTheSource", "write", TransferSide::source, TransferSide::source}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ChunkPumpTest, StopTakesEffectBeforeTheNextRead)
{
    writeFile(source("in.bin"), patternBytes(40000));
    const ExecutorContext context(locations, store, sink, configuration);
    std::stop_source stop;
    // The stop is requested as soon as the first read has returned, so it arrives with one chunk
    // in hand. That chunk may be written or dropped, which is why the check below allows anything
    // up to 4096 bytes.
    sourceService->after = [&](std::string_view call, const std::string &) {
        if (call == "read")
            stop.request_stop();
    };
    const auto reader = sourceService->openReader(source("in.bin"), 0, {});
    const auto writer = destinationService->openWriter(target("out.part"), 0, {});
    PumpPosition position;
    try {
        pumpChunks(context, item, *reader, *writer, 40000, position, stop.get_token());
        FAIL() << "the pump did not stop";
    } catch (const TransferError &error) {
        EXPECT_EQ(error.category(), TransferErrorCategory::cancelled);
    }
    EXPECT_LE(position.offset, 4096) << "at most the chunk in flight is written";
    // Whichever happened to that chunk, file size and position must agree; a resume from a
    // position beyond the file's end would leave a gap, and one before it would write bytes again.
    EXPECT_EQ(std::filesystem::file_size(target("out.part")), static_cast<std::uintmax_t>(position.offset))
        << "the position counts exactly what was written";
}

} // namespace
} // namespace corvane::test
