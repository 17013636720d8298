#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <span>
#include <unordered_set>
#include <utility>
#include <vector>

#include "TransferCore/OperationIntent.h"
#include "TransferCore/StoredDate.h"
#include "TransferCore/TransferItem.h"
#include "TransferCore/TransferJob.h"
#include "TransferCore/TransferState.h"
#include "TransferCore/Uuid.h"
#include "TransferCore/VerificationLevel.h"

namespace corvane {

// The persistent memory of the transfer queue: jobs, their items and the operation-intent journal. Calls
// block on the store's I/O; call them off the GUI thread. Failures are thrown as the implementation's error.
class StateStore {
public:
    virtual ~StateStore() = default;

    // Stores a new job; for a job already stored, changes only its conflict policy and state.
    virtual void saveJob(const TransferJob &job) = 0;
    virtual void updateJobState(const Uuid &id, TransferState state) = 0;
    // The jobs not in a final state (completed, failed, cancelled), oldest first, then in order of first
    // save.
    virtual std::vector<TransferJob> loadJobs() = 0;
    // The jobs in a final state that are kept as history, oldest first, then in order of first save.
    virtual std::vector<TransferJob> loadFinishedJobs() = 0;
    // Removes the finished jobs created before `before` (with their items) and every confirmed or
    // notPerformed intent; returns how many jobs went.
    virtual int purgeFinished(Date before) = 0;

    // Stores all items or none. An item already stored keeps its job and source path and takes the rest.
    virtual void saveItems(std::span<const TransferItem> items) = 0;
    // The next items of a long list, as many as its producer gives at once; none once it has given them all.
    using ItemChunks = std::function<std::vector<TransferItem>()>;
    // A list given whole, as one chunk.
    static ItemChunks oneChunk(std::vector<TransferItem> items)
    {
        return [items = std::move(items)]() mutable { return std::exchange(items, {}); };
    }
    // Told each chunk once it is written, inside the write (before the list is committed).
    using ChunkWritten = std::function<void(std::span<const TransferItem>)>;
    // As saveItems for every item `next` gives, all or none, without holding more than one chunk: each chunk
    // is written and handed to `written`, then dropped. Calls `next` and `written` on the calling thread; a
    // throw from either stores nothing. By default gathers the chunks and calls saveItems once.
    virtual void saveItemChunks(const ItemChunks &next, const ChunkWritten &written)
    {
        std::vector<TransferItem> all;
        for (std::vector<TransferItem> chunk = next(); !chunk.empty(); chunk = next())
            std::ranges::move(chunk, std::back_inserter(all));
        saveItems(all);
        written(all);
    }
    virtual void updateItemProgress(const Uuid &id, TransferState state, std::int64_t verifiedOffset,
                                    VerificationLevel verificationLevel) = 0;
    virtual void updateItemState(const Uuid &id, TransferState state) = 0;
    // An item that waits for the user (failed, needs attention) with the line that says why, so that a later
    // start shows both (and a skipped item, cancelled with its skip marker); by default the state alone.
    virtual void updateItemWaitingForUser(const Uuid &id, TransferState state, const std::string &detail)
    {
        (void)detail;
        updateItemState(id, state);
    }
    // The job's items in the order they were first saved.
    virtual std::vector<TransferItem> loadItems(const Uuid &jobID) = 0;
    // The job's items among `itemIDs` (a page of a long job, a few hundred at most), in the order they were
    // first saved; an id the job lacks is left out. By default picked out of loadItems.
    virtual std::vector<TransferItem> loadItemPage(const Uuid &jobID, std::span<const Uuid> itemIDs)
    {
        const std::unordered_set<Uuid> wanted(itemIDs.begin(), itemIDs.end());
        std::vector<TransferItem> page;
        for (TransferItem &item : loadItems(jobID))
            if (wanted.contains(item.id))
                page.push_back(std::move(item));
        return page;
    }

    // Stores a new intent; for an intent already stored, changes only its state.
    virtual void saveIntent(const OperationIntent &intent) = 0;
    // saveIntent for each of `intents`, in order, every one stored once it returns; a store may commit them
    // together. When it throws, some may be stored and some not. By default one saveIntent each.
    virtual void saveIntents(std::span<const OperationIntent> intents)
    {
        for (const OperationIntent &intent : intents)
            saveIntent(intent);
    }
    // planned and inFlight intents, in the order they were first saved.
    virtual std::vector<OperationIntent> openIntents() = 0;
    // unresolved intents, in the order they were first saved.
    virtual std::vector<OperationIntent> unresolvedIntents() = 0;
    // openIntents followed by unresolvedIntents, as one answer; a store may read both in one look.
    virtual std::vector<OperationIntent> openAndUnresolvedIntents()
    {
        std::vector<OperationIntent> intents = openIntents();
        std::vector<OperationIntent> unresolved = unresolvedIntents();
        intents.insert(intents.end(), std::make_move_iterator(unresolved.begin()),
                       std::make_move_iterator(unresolved.end()));
        return intents;
    }
    // openAndUnresolvedIntents, of which a store may leave out every intent none of whose mutation's paths
    // holds `fragment` as written. The fragment is hex digits and hyphens only: a path canonically equal to
    // one that ends with it ends with it too, and no encoding of a path changes it. An empty one leaves out
    // nothing.
    virtual std::vector<OperationIntent> openAndUnresolvedIntentsHolding(const std::string & /*fragment*/)
    {
        return openAndUnresolvedIntents();
    }

    // The same writes for what recovery after a crash can do without (a state it settles again from the
    // intents and the files it finds, an offset it may resume from earlier): the store may keep them in
    // memory and commit them, in the order they were made, together with its next ordinary write, before its
    // next read, or within a short while; a crash may lose them, never reorder them. The default writes them
    // at once.
    virtual void saveItemsDeferred(std::span<const TransferItem> items) { saveItems(items); }
    virtual void updateItemProgressDeferred(const Uuid &id, TransferState state, std::int64_t verifiedOffset,
                                            VerificationLevel verificationLevel)
    {
        updateItemProgress(id, state, verifiedOffset, verificationLevel);
    }
    virtual void updateItemStateDeferred(const Uuid &id, TransferState state) { updateItemState(id, state); }
    virtual void saveIntentDeferred(const OperationIntent &intent) { saveIntent(intent); }
};

} // namespace corvane
