// Small listed files run several to a run of the executor, while the queue still publishes, pauses and
// cancels each of them on its own, and a file that cannot join (too big, or not listed) runs alone in its
// turn.

#include "tests/TransferCore/Queue/QueueTestSupport.h"

#include "TransferCore/Queue/SeveralFiles.h"

#include <gmock/gmock.h>

#include <numeric>

namespace corvane::test {
namespace {

using State = TransferState;

// Adds to the queue fixture items that qualify for a shared run, and two views of what happened:
// the journal writes in the store's log and the states published for each item.
class QueueSeveralFilesTest : public QueueTest {
protected:
    // A file of `size` bytes listed as it is, with no file at its target.
    TransferItem listedItem(const TransferJob &job, const std::string &name, std::size_t size)
    {
        TransferItem item = newItem(job, name, patternBytes(size, static_cast<unsigned>(size)));
        // newItem has just written the file, so these attributes come from the disk; taken any
        // earlier, the stat would find nothing. Marking the target as absent fits the empty
        // destination folder.
        item.listed = ListedAttributes::of(LocalFileService().stat((from / name).string(), {}));
        item.listed->target = ListedAttributes::Target::absent;
        return item;
    }

    // The files' moves into place journalled by the runs: one count for each store write of them.
    std::vector<std::size_t> journalWrites() const
    {
        // A batch is logged with its size after the first space, so "saveIntents 8" adds 8; a
        // single in-flight save adds 1. The singles come after the batches whatever the order in
        // time, which the sum and the number of writes do not depend on.
        std::vector<std::size_t> writes;
        for (const std::string &call : store->calls.startingWith("saveIntents "))
            writes.push_back(std::stoul(call.substr(call.find(' ') + 1)));
        for (std::size_t one = store->calls.startingWith("saveIntent inFlight").size(); one > 0; --one)
            writes.push_back(1);
        return writes;
    }

    std::vector<State> statesOf(const TransferItem &item) const
    {
        std::vector<State> states;
        for (const QueueEntry &entry : events->entriesOf(item.id))
            states.push_back(entry.state);
        return states;
    }
};

// The small files measure 100 to 199 bytes. File 50 is one byte over the limit, so it must run
// alone in the middle of the others without being lost or holding up the job.
TEST_F(QueueSeveralFilesTest, SmallListedFilesShareRunsAndEachIsPublishedOnItsOwn)
{
    start();
    const TransferJob job = newJob();
    std::vector<TransferItem> items;
    for (int index = 0; index < 100; ++index)
        items.push_back(index == 50 ? listedItem(job, "big", severalFilesSizeLimit + 1)
                                    : listedItem(job, "small-" + std::to_string(index), 100 + index));
    queue->enqueue(job, items).get();
    queue->resumeJob(job.id);
    ASSERT_TRUE(events->waitForJob(job.id, State::completed));

    for (const TransferItem &item : items) {
        EXPECT_EQ(sha256sum(item.targetPath), sha256sum(item.sourcePath)) << item.targetPath;
        const std::vector<State> states = statesOf(item);
        EXPECT_THAT(states, testing::Contains(State::transferring)) << item.targetPath;
        EXPECT_EQ(states.back(), State::completed) << item.targetPath;
    }
    // The sum must be 100, one for each file, however the moves were grouped.
    const std::vector<std::size_t> writes = journalWrites();
    EXPECT_EQ(std::accumulate(writes.begin(), writes.end(), std::size_t{0}), items.size())
        << "each move journalled once";
    // Twice the number of full runs, plus four to spare. Were the limit 32, 200 / 32 + 4 would
    // allow 10 writes, where journalling every file alone would take 100.
    EXPECT_LE(writes.size(), 2 * items.size() / severalFilesCountLimit + 4) << "runs of several";
    EXPECT_EQ(scheduler->runningCount(), 0);
    EXPECT_EQ(queue->illegalTransitionCount(), 0);
}

struct RunsTogetherRow {
    const char *name;
    Place source;
    Place destination;
    bool together;

    // GoogleTest finds this by argument-dependent lookup and prints the row's name in a failure
    // instead of its raw bytes.
    friend void PrintTo(const RunsTogetherRow &row, std::ostream *out) { *out << row.name; }
};

class FilesRunTogetherTest : public testing::TestWithParam<RunsTogetherRow> {};

TEST_P(FilesRunTogetherTest, ForEveryJobButAnUploadOverAConnectionOfOneRequestAtATime)
{
    const RunsTogetherRow &row = GetParam();
    TransferJob job;
    job.source = row.source;
    job.destination = row.destination;
    EXPECT_EQ(mayRunFilesTogether(job), row.together);
}

// The port is the same for every protocol, so the server rows differ only in protocol and
// direction.
Place serverOver(TransferProtocol protocol)
{
    return Place::onServer(Endpoint{"files.example", 22, protocol}, std::nullopt);
}

const Place here = Place::thisMachine();

// In these rows the protocol matters only for uploads: an FTP download may share a run while an
// FTP upload may not, and of the uploads to a server only the SFTP one may.
INSTANTIATE_TEST_SUITE_P(
    Jobs, FilesRunTogetherTest,
    testing::Values(RunsTogetherRow{"localCopy", here, here, true},
                    RunsTogetherRow{"sftpDownload", serverOver(TransferProtocol::sftp), here, true},
                    RunsTogetherRow{"ftpDownload", serverOver(TransferProtocol::ftp), here, true},
                    RunsTogetherRow{"sftpUpload", here, serverOver(TransferProtocol::sftp), true},
                    RunsTogetherRow{"ftpUpload", here, serverOver(TransferProtocol::ftp), false},
                    RunsTogetherRow{"ftpsUpload", here, serverOver(TransferProtocol::ftpsExplicit), false},
                    RunsTogetherRow{"scpUpload", here, serverOver(TransferProtocol::scp), false}),
    [](const auto &info) { return std::string(info.param.name); });

enum class Stop { pause, cancel };

class QueueSeveralFilesStopTest : public QueueSeveralFilesTest, public testing::WithParamInterface<Stop> {};

// The runs are held at their first read; the job is paused (and then resumed) or cancelled then.
TEST_P(QueueSeveralFilesStopTest, StopsEveryFileOfTheRunsOnItsOwn)
{
    start();
    const TransferJob job = newJob();
    std::vector<TransferItem> items;
    // A whole run of several, and a second run for the rest.
    for (std::size_t index = 0; index < severalFilesCountLimit + 8; ++index)
        items.push_back(listedItem(job, "small-" + std::to_string(index), 500));
    // Closed before the job is resumed, or small files could be finished before the test stops
    // them.
    gate->close();
    queue->enqueue(job, items).get();
    queue->resumeJob(job.id);
    ASSERT_TRUE(gate->waitForWaiting(2)) << "both slots' runs";
    // Items 0 to the limit minus one fill the first run, so the item at the limit opens the
    // second.
    ASSERT_TRUE(events->waitForEntry(items[severalFilesCountLimit].id, State::transferring))
        << "the second run took the files after the first's";

    if (GetParam() == Stop::pause) {
        queue->pauseJob(job.id);
        ASSERT_TRUE(events->waitForJob(job.id, State::paused));
        for (const TransferItem &item : items)
            ASSERT_TRUE(events->waitForEntry(item.id, State::paused)) << item.targetPath;
        // The stop alone takes the held runs out of the gate; it is opened so that the runs after
        // the resume can read.
        gate->open();
        // The old runs must have ended, so that everything running after the resume is new.
        ASSERT_TRUE(waitUntil([&] { return scheduler->runningCount() == 0; }));
        queue->resumeJob(job.id);
        ASSERT_TRUE(events->waitForJob(job.id, State::completed));
        for (const TransferItem &item : items)
            EXPECT_EQ(sha256sum(item.targetPath), sha256sum(item.sourcePath)) << item.targetPath;
    } else {
        queue->cancelJob(job.id);
        ASSERT_TRUE(events->waitForJob(job.id, State::cancelled));
        gate->open();
        ASSERT_TRUE(waitUntil([&] { return scheduler->runningCount() == 0; }));
        for (const TransferItem &item : items)
            EXPECT_EQ(entryOf(item).state, State::cancelled) << item.targetPath;
        // Polled, because no event announces that a partial file was removed.
        ASSERT_TRUE(waitUntil([&] { return std::filesystem::is_empty(to); })) << "no partial file is left";
    }
    EXPECT_EQ(queue->illegalTransitionCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Stops, QueueSeveralFilesStopTest, testing::Values(Stop::pause, Stop::cancel),
                         [](const auto &info) { return info.param == Stop::pause ? "pause" : "cancel"; });

} // namespace
} // namespace corvane::test
