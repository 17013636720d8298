// One job of ten thousand small files through a queue on the local disk: enqueued in one store
// transaction, every file arriving whole, once.

#include "tests/TransferCore/Queue/QueueTestSupport.h"

namespace corvane::test {
namespace {

class QueueManyFilesTest : public QueueTest {};

TEST_F(QueueManyFilesTest, TenThousandSmallFilesInOneJob)
{
    constexpr int count = 10'000;
    start();
    const TransferJob job = newJob(ConflictPolicy::ask);
    std::vector<TransferItem> items;
    items.reserve(count);
    for (int index = 0; index < count; ++index)
        items.push_back(
            newItem(job, "file-" + std::to_string(index), "content of file " + std::to_string(index)));

    // Waiting on the returned future first means the stored calls and rows counted below are final
    // before the job is resumed.
    queue->enqueue(job, items).get();
    EXPECT_EQ(store->calls.startingWith("saveItems").size(), 1u) << "all items are stored in one transaction";
    EXPECT_EQ(store->inner().loadItems(job.id).size(), static_cast<std::size_t>(count));

    queue->resumeJob(job.id);
    // The predicate ignores the events handed to it and asks the queue for the job's state, so the
    // job must still be known there once it has completed.
    ASSERT_TRUE(
        events->waitFor([&](const auto &) { return queue->job(job.id)->state == TransferState::completed; },
                        std::chrono::minutes(20)));

    std::size_t completed = 0;
    for (const QueueEntry &entry : queue->orderedEntries())
        completed += entry.state == TransferState::completed ? 1 : 0;
    EXPECT_EQ(completed, static_cast<std::size_t>(count));
    // A leftover partial file would fail twice: it raises the count, and its text after the first
    // dash no longer matches. "file-42" gives "42", the number its source was written with.
    std::size_t files = 0;
    for (const auto &file : std::filesystem::directory_iterator(to)) {
        ++files;
        const std::string name = file.path().filename();
        EXPECT_EQ(readFile(file.path()), "content of file " + name.substr(name.find('-') + 1)) << name;
    }
    EXPECT_EQ(files, static_cast<std::size_t>(count)) << "no partial file is left and none is missing";
    // A file read again after a retry would push this count past 10,000, even if the copy came out
    // right.
    EXPECT_EQ(source->calls.startingWith("openReader").size(), static_cast<std::size_t>(count))
        << "every file is read once";
    EXPECT_EQ(queue->illegalTransitionCount(), 0);
}

} // namespace
} // namespace corvane::test
