// A queue that keeps only a few entries whole and reads the others back from the store a page at a time: a
// job of a few dozen items crosses many pages, and every command reaches items that are not in memory.

#include "tests/TransferCore/Queue/QueueTestSupport.h"

namespace corvane::test {
namespace {

using State = TransferState;

class QueuePagingTest : public QueueTest {
protected:
    // Set in the constructor so that the limits are in place before a test calls start(). With two
    // entries whole and three to a page, even a dozen items cannot all stay in memory.
    QueuePagingTest() { paging = EntryPaging{.keptWhole = 2, .pageSize = 3}; }

    // A job of `count` files, enqueued and not started.
    void enqueueFiles(std::size_t count)
    {
        // The job and its items are kept in the fixture because the checks below compare the queue
        // and the disk with them.
        job = newJob(ConflictPolicy::ask);
        for (std::size_t index = 0; index < count; ++index)
            items.push_back(
                newItem(job, "file-" + std::to_string(index), "content " + std::to_string(index)));
        queue->enqueue(job, items).get();
    }

    // The items in the order their first "transferring" was published.
    std::vector<Uuid> startOrder() const
    {
        // An item may publish "transferring" more than once, so only its first counts. Repeats are
        // dropped here, which means this list cannot show that an item ran twice.
        std::vector<Uuid> started;
        for (const QueueEvent &event : events->events())
            if (const auto *change = std::get_if<queueevent::EntryChanged>(&event);
                change != nullptr && change->entry.state == State::transferring &&
                std::ranges::find(started, change->entry.item.id) == started.end())
                started.push_back(change->entry.item.id);
        return started;
    }

    void expectEveryFileCopied() const
    {
        // The sources are read at this moment, so a test that removed them must have written them
        // back before calling this.
        for (const TransferItem &item : items)
            EXPECT_EQ(readFile(item.targetPath), readFile(item.sourcePath)) << item.targetPath;
    }

    void expectEntriesInOrder(State state) const
    {
        const std::vector<QueueEntry> entries = queue->orderedEntries();
        // The size is asserted because the loop indexes both lists together. A failed assertion
        // leaves only this helper; the calling test goes on.
        ASSERT_EQ(entries.size(), items.size());
        for (std::size_t index = 0; index < items.size(); ++index) {
            EXPECT_EQ(entries[index].item.id, items[index].id) << index;
            EXPECT_EQ(entries[index].item.targetPath, items[index].targetPath) << index;
            EXPECT_EQ(entries[index].state, state) << index;
        }
    }

    TransferJob job;
    std::vector<TransferItem> items;
};

TEST_F(QueuePagingTest, AJobOfManyPagesRunsEveryItemOnceInItsOrder)
{
    start(SchedulerLimits{.globalTransfers = 2});
    enqueueFiles(40);
    queue->resumeJob(job.id);
    ASSERT_TRUE(events->waitForJob(job.id, State::completed));

    std::vector<Uuid> expected;
    for (const TransferItem &item : items)
        expected.push_back(item.id);
    // With two slots, items overlap while running, but their first starts must still follow the
    // enqueued order.
    EXPECT_EQ(startOrder(), expected);
    expectEveryFileCopied();
    expectEntriesInOrder(State::completed);
    // Without this the test could pass with every entry held in memory, never touching the paging
    // it is meant for.
    EXPECT_FALSE(store->calls.startingWith("loadItemPage").empty()) << "the items were read back in pages";
    EXPECT_EQ(source->calls.startingWith("openReader").size(), items.size()) << "every file is read once";
    EXPECT_EQ(queue->illegalTransitionCount(), 0);
    EXPECT_EQ(queue->ignoredFailureCount(), 0);
}

// A command that reaches the items of a job none of whose entries is whole any more, and what follows.
struct CommandCase {
    std::string name;
    // Takes the base fixture because the derived one is declared only after this struct; the cases
    // cast it back down, which holds as long as only QueuePagingCommandTest runs them.
    std::function<void(QueuePagingTest &)> command;
    State jobEnd;
    State itemEnd;
};

class QueuePagingCommandTest : public QueuePagingTest, public testing::WithParamInterface<CommandCase> {
public:
    // The job was never resumed, so the cancel has to settle items that have not run.
    void cancel() { queue->cancelJob(job.id); }
    void pauseThenResume()
    {
        queue->pauseJob(job.id);
        queue->resumeJob(job.id);
    }
    void retryOnceTheSourcesAreBack()
    {
        // The job must come to rest with its sources missing before they are written back;
        // restoring them earlier would let some items succeed on the first run, and the retry
        // would not have to reach them all.
        queue->resumeJob(job.id);
        ASSERT_TRUE(events->waitForJob(job.id, State::needsAttention));
        for (std::size_t index = 0; index < items.size(); ++index)
            writeFile(items[index].sourcePath, "content " + std::to_string(index));
        queue->retryJob(job.id);
    }
    // Tied to the case's name: renaming the case without this string would leave the sources in
    // place, and the wait for needsAttention would have nothing to bring it about.
    bool sourcesMissing() const { return GetParam().name == "RetriedAfterTheSourcesWereMissing"; }
};

TEST_P(QueuePagingCommandTest, ReachesEveryItemNotInMemory)
{
    start(SchedulerLimits{.globalTransfers = 2});
    enqueueFiles(20);
    // Removed after enqueueing, since newItem writes the source files, and before the command,
    // which starts the job.
    if (sourcesMissing())
        for (const TransferItem &item : items)
            std::filesystem::remove(item.sourcePath);

    GetParam().command(*this);
    ASSERT_TRUE(events->waitForJob(job.id, GetParam().jobEnd));
    expectEntriesInOrder(GetParam().itemEnd);
    for (const TransferItem &item : items) {
        // The last published change of each item is checked as well as the queue's own entry,
        // because a change to an item not in memory must still go out with its stored paths, not
        // just its new state.
        const std::vector<QueueEntry> published = events->entriesOf(item.id);
        ASSERT_FALSE(published.empty()) << item.targetPath;
        EXPECT_EQ(published.back().state, GetParam().itemEnd);
        EXPECT_EQ(published.back().item.sourcePath, item.sourcePath) << "the change carries the stored item";
    }
    if (GetParam().itemEnd == State::completed)
        expectEveryFileCopied();
    EXPECT_EQ(queue->illegalTransitionCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, QueuePagingCommandTest,
    testing::Values(CommandCase{"Cancelled",
                                [](QueuePagingTest &test) {
                                    static_cast<QueuePagingCommandTest &>(test).cancel();
                                },
                                State::cancelled, State::cancelled},
                    CommandCase{"PausedThenResumed",
                                [](QueuePagingTest &test) {
                                    static_cast<QueuePagingCommandTest &>(test).pauseThenResume();
                                },
                                State::completed, State::completed},
                    CommandCase{"RetriedAfterTheSourcesWereMissing",
                                [](QueuePagingTest &test) {
                                    static_cast<QueuePagingCommandTest &>(test).retryOnceTheSourcesAreBack();
                                },
                                State::completed, State::completed}),
    [](const testing::TestParamInfo<CommandCase> &info) { return info.param.name; });

TEST_F(QueuePagingTest, AnItemChangedWhileNotInMemoryKeepsItsChangeWhenReadBack)
{
    // The retry counts and the detail line are memory's alone: they survive the entry's trip to the store.
    start(SchedulerLimits{.globalTransfers = 1});
    enqueueFiles(12);
    // Item 0 is first in the only slot, so it fails early and eleven others follow it, more than
    // the two entries kept whole.
    std::filesystem::remove(items[0].sourcePath);
    queue->resumeJob(job.id);
    // One item fails while others complete, so the wait is for the job to settle rather than for
    // it to complete.
    ASSERT_TRUE(events->waitForJobSettled(job.id));
    const QueueEntry failed = entryOf(items[0]);
    ASSERT_EQ(failed.state, State::failed);
    ASSERT_TRUE(failed.detail.has_value());
    // The last published entry is the reference: what the queue returns now must equal what it
    // announced when the item failed.
    const QueueEntry published = events->entriesOf(items[0].id).back();
    EXPECT_EQ(failed.detail, published.detail) << "read back as it was published";
    EXPECT_EQ(failed.attempts, published.attempts);
    EXPECT_EQ(failed.bytesConfirmed, published.bytesConfirmed);
    EXPECT_EQ(failed.item.targetPath, published.item.targetPath);
    EXPECT_EQ(entryOf(items[11]).state, State::completed);
    EXPECT_EQ(entryOf(items[11]).verification, events->entriesOf(items[11].id).back().verification);
}

TEST_F(QueuePagingTest, ItemsRetriedAfterNeedingAttentionStartFromNothingWhenReadBack)
{
    // One slot: most retried items wait, are made small and come back from the store before they run.
    start(SchedulerLimits{.globalTransfers = 1});
    job = newJob();
    for (int index = 0; index < 12; ++index) {
        TransferItem item =
            newItem(job, "file-" + std::to_string(index), patternBytes(8000, index), State::needsAttention);
        // Each item claims 5000 of its 8000 bytes verified and carries a snapshot, so a retry that
        // failed to clear either, in memory or in the store, would show up in the first start
        // below.
        item.verifiedOffset = 5000;
        item.snapshot = SourceSnapshot{8000, currentDate(), std::nullopt};
        items.push_back(item);
    }
    queue->enqueue(job, items).get();
    queue->retryJob(job.id);
    ASSERT_TRUE(events->waitForJob(job.id, State::completed));

    for (const TransferItem &item : items) {
        const std::vector<QueueEntry> published = events->entriesOf(item.id);
        // Only the first "transferring" entry shows where the item began; later ones may already
        // carry progress. The assertion guards the dereference that follows.
        const auto started = std::ranges::find(published, State::transferring, &QueueEntry::state);
        ASSERT_NE(started, published.end()) << item.targetPath;
        EXPECT_EQ(started->item.verifiedOffset, 0) << item.targetPath;
        EXPECT_EQ(started->item.snapshot, std::nullopt) << item.targetPath;
    }
    expectEveryFileCopied();
}

TEST_F(QueuePagingTest, AHundredThousandItemsComeBackInOrderAfterARestart)
{
    // Replaces the fixture's tiny limits with the defaults, and has to come before start().
    paging = EntryPaging{};
    start();
    job = newJob(ConflictPolicy::ask);
    constexpr std::size_t count = 100'000;
    items.reserve(count);
    // Only paths are made here, no files: the job is cancelled without ever being resumed, so
    // nothing is copied.
    for (std::size_t index = 0; index < count; ++index)
        items.push_back(newTransferItem(job.id, (from / ("file-" + std::to_string(index))).string(),
                                        (to / ("file-" + std::to_string(index))).string()));
    queue->enqueue(job, items).get();
    // The event log is attached to the queue, so it goes first, then the queue; start() then makes
    // both anew while the store's contents remain.
    events.reset();
    release(queue);

    // The next launch puts the stored job back as the application does: its items as the store holds them.
    start();
    const std::vector<TransferJob> stored = store->inner().loadJobs();
    ASSERT_EQ(stored.size(), 1u);
    queue->enqueue(stored.front(), store->inner().loadItems(job.id)).get();
    EXPECT_EQ(queue->tally(job.id)->runnable, static_cast<std::int64_t>(count));
    expectEntriesInOrder(State::queued);
    // The order check compares only ids, target paths and states; this one compares a whole item,
    // number 50,000, from the middle of the queue.
    EXPECT_EQ(entryOf(items[count / 2]).item, items[count / 2]);
    queue->cancelJob(job.id);
    ASSERT_TRUE(events->waitForJob(job.id, State::cancelled));
    // The cancel must reach all 100,000 items, not only those in memory: one left out would keep
    // this count above zero.
    EXPECT_EQ(queue->tally(job.id)->unsettled, 0);
}

} // namespace
} // namespace corvane::test
