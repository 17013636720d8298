/*
 * Checks that a store wrapper records a stop as paused for an item held by its id, until that item
 * is released. Writes go in through the wrapper and are read back from the store inside it.
 */
#include "TransferCore/Queue/PauseGuardedStore.h"

#include "tests/TransferCore/Queue/QueueTestSupport.h"

namespace corvane::test {
namespace {

using State = TransferState;

TEST(PauseGuardedStoreTest, HeldItemsRecordAStopAsPausedAndEverythingElseAsItIs)
{
    TempFolder folder;
    auto inner = std::make_shared<QueueStore>(folder / "corvane.sqlite");
    PauseGuardedStore store(inner);
    TransferJob job;
    job.id = Uuid::random();
    job.createdAt = currentDate();
    store.saveJob(job);
    TransferItem held;
    held.id = Uuid::random();
    held.jobID = job.id;
    TransferItem free = held;
    free.id = Uuid::random();
    store.saveItems(std::vector<TransferItem>{held, free});

    store.hold(held.id);
    store.updateItemState(held.id, State::cancelling);
    store.updateItemProgress(held.id, State::cancelled, 10, VerificationLevel::unverified);
    store.updateItemState(free.id, State::cancelled);
    // Both cancelling and cancelled arrive as paused, whether sent as a state or with progress;
    // the item that isn't held keeps its cancelled.
    EXPECT_EQ(inner->itemStatesWritten(held.id), (std::vector<std::string>{"paused", "paused"}));
    EXPECT_EQ(inner->itemStatesWritten(free.id), std::vector<std::string>{"cancelled"});

    // Other states pass unchanged while held: a run that completes despite the pause is recorded completed.
    store.updateItemState(held.id, State::completed);
    held.state = State::cancelled;
    store.saveItems(std::span(&held, 1));
    // Saving a whole item adds no entry to itemStatesWritten, as the last list shows, so the
    // stored item is loaded instead.
    EXPECT_EQ(inner->inner().loadItems(job.id).at(0).state, State::paused);

    store.release(held.id);
    store.updateItemState(held.id, State::cancelled);
    EXPECT_EQ(inner->itemStatesWritten(held.id),
              (std::vector<std::string>{"paused", "paused", "completed", "cancelled"}));
}

} // namespace
} // namespace corvane::test
