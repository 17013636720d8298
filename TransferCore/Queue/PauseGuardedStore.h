#pragma once

// The state store as the queue's executor sees it. When the queue pauses a job it stops the job's runs, and a
// stopped run records its item as cancelling and then cancelled; a crash between that and the queue's own
// record of the pause would leave the item looking cancelled, and the paused work would be dropped without a
// word at the next launch. So the queue holds the item here, before it stops the run, until the run has
// ended: while held, a record of cancelling or cancelled for it is written as `paused`. Every other call
// passes through unchanged (a run that completes despite the pause is recorded as completed).
//
// hold and release touch only a set under this object's own mutex, which is never held across a call of the
// store behind it, so the queue may call them with its own lock held.

#include "TransferCore/Stores/StateStore.h"

#include <memory>
#include <mutex>
#include <optional>
#include <unordered_set>

namespace corvane {

class PauseGuardedStore final : public StateStore {
public:
    explicit PauseGuardedStore(std::shared_ptr<StateStore> inner) : inner_(std::move(inner)) {}

    // From now until release, cancelling or cancelled is recorded as paused for `itemID`. Any thread.
    void hold(const Uuid &itemID);
    void release(const Uuid &itemID);

    void saveJob(const TransferJob &job) override { inner_->saveJob(job); }
    void updateJobState(const Uuid &id, TransferState state) override { inner_->updateJobState(id, state); }
    std::vector<TransferJob> loadJobs() override { return inner_->loadJobs(); }
    std::vector<TransferJob> loadFinishedJobs() override { return inner_->loadFinishedJobs(); }
    int purgeFinished(Date before) override { return inner_->purgeFinished(before); }
    void saveItems(std::span<const TransferItem> items) override;
    void saveItemChunks(const ItemChunks &next, const ChunkWritten &written) override;
    void updateItemProgress(const Uuid &id, TransferState state, std::int64_t verifiedOffset,
                            VerificationLevel verificationLevel) override
    {
        inner_->updateItemProgress(id, recorded(id, state), verifiedOffset, verificationLevel);
    }
    void updateItemState(const Uuid &id, TransferState state) override
    {
        inner_->updateItemState(id, recorded(id, state));
    }
    void updateItemWaitingForUser(const Uuid &id, TransferState state, const std::string &detail) override
    {
        inner_->updateItemWaitingForUser(id, recorded(id, state), detail);
    }
    std::vector<TransferItem> loadItems(const Uuid &jobID) override { return inner_->loadItems(jobID); }
    std::vector<TransferItem> loadItemPage(const Uuid &jobID, std::span<const Uuid> itemIDs) override
    {
        return inner_->loadItemPage(jobID, itemIDs);
    }
    void saveIntent(const OperationIntent &intent) override { inner_->saveIntent(intent); }
    void saveIntents(std::span<const OperationIntent> intents) override { inner_->saveIntents(intents); }
    void saveItemsDeferred(std::span<const TransferItem> items) override;
    void updateItemProgressDeferred(const Uuid &id, TransferState state, std::int64_t verifiedOffset,
                                    VerificationLevel verificationLevel) override
    {
        inner_->updateItemProgressDeferred(id, recorded(id, state), verifiedOffset, verificationLevel);
    }
    void updateItemStateDeferred(const Uuid &id, TransferState state) override
    {
        inner_->updateItemStateDeferred(id, recorded(id, state));
    }
    void saveIntentDeferred(const OperationIntent &intent) override { inner_->saveIntentDeferred(intent); }
    std::vector<OperationIntent> openIntents() override { return inner_->openIntents(); }
    std::vector<OperationIntent> unresolvedIntents() override { return inner_->unresolvedIntents(); }
    std::vector<OperationIntent> openAndUnresolvedIntents() override
    {
        return inner_->openAndUnresolvedIntents();
    }
    std::vector<OperationIntent> openAndUnresolvedIntentsHolding(const std::string &fragment) override
    {
        return inner_->openAndUnresolvedIntentsHolding(fragment);
    }

private:
    TransferState recorded(const Uuid &itemID, TransferState state);
    // The items as they are to be recorded: a copy with the held ones' states changed, or none when no item
    // is held.
    std::optional<std::vector<TransferItem>> recordedItems(std::span<const TransferItem> items);

    std::shared_ptr<StateStore> inner_;
    std::mutex mutex_;
    std::unordered_set<Uuid> held_;
};

} // namespace corvane
