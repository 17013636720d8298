// A process copying a 64 MiB file is killed (SIGKILL) after its third checkpoint, while it goes on writing
// bytes it has not yet synced. What it leaves must be enough to resume from and nothing more: the target
// untouched, the partial file holding at least the stored verified offset (a whole number of chunks, at least
// one checkpoint interval apart), no open intent. A new run then continues at exactly that offset and the
// result is the source, byte for byte.

#include "tests/TransferCore/Execution/ExecutorTestSupport.h"

#include <gmock/gmock.h>

#include <chrono>
#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace corvane::test {
namespace {

constexpr std::int64_t mebibyte = 1024 * 1024;
constexpr std::int64_t sourceSize = 64 * mebibyte;
constexpr std::int64_t checkpointInterval = 8 * mebibyte;

// Writes one byte to `fd` for every checkpoint the run reports.
class CheckpointSignal final : public EventSink {
public:
    explicit CheckpointSignal(int fd) : fd_(fd) {}
    void receive(const TransferEvent &event) override
    {
        if (std::holds_alternative<transferevent::Progress>(event) && ::write(fd_, "c", 1) != 1)
            _exit(3);
    }

private:
    int fd_;
};

class CrashResumeTest : public ExecutorTest {
public:
    CrashResumeTest()
    {
        configuration = ExecutorConfiguration{}; // the application's chunk size and checkpoint interval
        writeFile(source("disk.img"), patternBytes(static_cast<std::size_t>(sourceSize), 7));
    }

    // In the child: copies the item with the application's configuration through its own store connection,
    // signalling every checkpoint on `fd`; after the third, each further chunk is read slowly, so that the
    // kill finds it writing bytes that no checkpoint covers yet. Never returns.
    [[noreturn]] void copyInChild(const TransferItem &item, int fd)
    {
        try {
            auto slowAfterThird = std::make_shared<HookedFileService>();
            int reads = 0;
            slowAfterThird->after = [&reads](std::string_view call, const std::string &) {
                if (call == "read" && ++reads > 3 * checkpointInterval / mebibyte)
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
            };
            const TransferExecutor child = TransferExecutor::overServices(
                slowAfterThird, std::make_shared<LocalFileService>(), locations,
                std::make_shared<SQLiteStateStore>(database), std::make_shared<CheckpointSignal>(fd));
            child.execute(item, ConflictPolicy::ask, TransferOperation::copy, TransferDirection::upload, {});
            _exit(0); // finished before it was killed: the parent reports it
        } catch (...) {
            _exit(2);
        }
    }
};

TEST_F(CrashResumeTest, KilledCopyLeavesExactlyWhatResumesAndTheResumeFinishesIt)
{
    const TransferItem item = newItem(source("disk.img"), target("disk.img"));
    const std::string partial = executor().partialPath(item);
    int signals[2];
    ASSERT_EQ(::pipe(signals), 0);
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        ::close(signals[0]);
        copyInChild(item, signals[1]);
    }
    ::close(signals[1]);
    char checkpoint = 0;
    for (int seen = 0; seen < 3; ++seen)
        ASSERT_EQ(::read(signals[0], &checkpoint, 1), 1) << "the child ended before its third checkpoint";
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(signals[0]);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child was not killed mid-copy";

    EXPECT_FALSE(std::filesystem::exists(target("disk.img"))) << "the target is untouched";
    SQLiteStateStore afterCrash(database);
    EXPECT_THAT(afterCrash.openIntents(), testing::IsEmpty());
    const TransferItem left = afterCrash.loadItems(job.id).at(0);
    EXPECT_GE(left.verifiedOffset, 3 * checkpointInterval);
    EXPECT_LT(left.verifiedOffset, sourceSize);
    EXPECT_EQ(left.verifiedOffset % mebibyte, 0) << "the application's chunks are of 1 MiB";
    EXPECT_GE(static_cast<std::int64_t>(std::filesystem::file_size(partial)), left.verifiedOffset);
    EXPECT_EQ(left.state, TransferState::transferring);

    sink = std::make_shared<RecordingSink>(TransferState::transferring);
    EXPECT_EQ(run(left), TransferOutcome::completed(VerificationLevel::sizeChecked));
    EXPECT_THAT(sourceService->calls.startingWith("openReader"),
                testing::ElementsAre("openReader " + source("disk.img") + " @" +
                                     std::to_string(left.verifiedOffset)));
    EXPECT_EQ(sha256sum(target("disk.img")), sha256sum(source("disk.img")));
    EXPECT_FALSE(std::filesystem::exists(partial));
}

} // namespace
} // namespace corvane::test
