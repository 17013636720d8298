#pragma once

#include <chrono>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "SQLiteStore/SQLiteConnection.h"
#include "TransferCore/Stores/StateStore.h"
#include "TransferCore/Stores/SyncBaselineStore.h"

namespace corvane {

// The transfer queue's persistent memory (jobs, items, the operation-intent journal) and the two-way sync
// baselines, in the tables jobs, items, intents and sync_baselines. It is the one store that migrates the
// database: open it first, then the profile and trust stores on the same path.
//
// Calls are serialised on the store's own connection and block on disk I/O; callable from any thread. The
// intent lists are read on a second connection, beside any commit in progress.
//
// Writes are group-committed: each one joins a list of pending writes, and whichever caller holds the
// connection next commits the whole list in one transaction (one sync of the log), so the writes of several
// threads that arrive together cost one commit. An ordinary write returns once a commit holding it is done;
// a deferred write returns at once and rides along with the next commit: the next ordinary write, a read
// that must see it, or the store's own commit a short while later. When a commit of
// several writes fails, each is tried again in a transaction of its own, so that every ordinary write gets
// its own outcome; a deferred write that fails is logged and dropped.
// Every failure is a StoreError: SQLite's own, the Row error naming a column, "a stored job/item/intent could
// not be decoded", "could not encode a stored value", "could not read a stored value", or the JSON reader's
// or decoder's message for a JSON column that is malformed or of the wrong shape.
class SQLiteStateStore final : public StateStore, public SyncBaselineStore {
public:
    // Opens its own connection and migrates the file (migrateSchema), writing a pre-upgrade backup into
    // `backupDirectory`, or beside the file when none is given. Throws SchemaTooNew for a newer file.
    // `deferredCommitDelay` is how long a deferred write waits for a commit to ride along with before the
    // store commits it itself.
    explicit SQLiteStateStore(const std::filesystem::path &path,
                              const std::optional<std::filesystem::path> &backupDirectory = std::nullopt,
                              std::chrono::milliseconds deferredCommitDelay = defaultDeferredCommitDelay);

    void saveJob(const TransferJob &job) override;
    void updateJobState(const Uuid &id, TransferState state) override;
    std::vector<TransferJob> loadJobs() override;
    std::vector<TransferJob> loadFinishedJobs() override;
    int purgeFinished(Date before) override;
    // Compacts the file; a failure is thrown.
    void vacuum();

    void saveItems(std::span<const TransferItem> items) override;
    // In a transaction of its own, after the writes asked for before it.
    void saveItemChunks(const ItemChunks &next, const ChunkWritten &written) override;
    void updateItemProgress(const Uuid &id, TransferState state, std::int64_t verifiedOffset,
                            VerificationLevel verificationLevel) override;
    void updateItemState(const Uuid &id, TransferState state) override;
    void updateItemWaitingForUser(const Uuid &id, TransferState state, const std::string &detail) override;
    std::vector<TransferItem> loadItems(const Uuid &jobID) override;
    std::vector<TransferItem> loadItemPage(const Uuid &jobID, std::span<const Uuid> itemIDs) override;

    void saveIntent(const OperationIntent &intent) override;
    // All of them in one transaction, all or none.
    void saveIntents(std::span<const OperationIntent> intents) override;
    std::vector<OperationIntent> openIntents() override;
    std::vector<OperationIntent> unresolvedIntents() override;
    std::vector<OperationIntent> openAndUnresolvedIntents() override;
    // Leaves out the intents whose stored mutation does not hold the fragment, unread.
    std::vector<OperationIntent> openAndUnresolvedIntentsHolding(const std::string &fragment) override;

    void saveItemsDeferred(std::span<const TransferItem> items) override;
    void updateItemProgressDeferred(const Uuid &id, TransferState state, std::int64_t verifiedOffset,
                                    VerificationLevel verificationLevel) override;
    void updateItemStateDeferred(const Uuid &id, TransferState state) override;
    void saveIntentDeferred(const OperationIntent &intent) override;

    static constexpr std::chrono::milliseconds defaultDeferredCommitDelay{20};

    TwoWaySync::Baseline loadBaseline(const SyncPair &pair) override;
    void saveBaseline(const TwoWaySync::Baseline &baseline, const SyncPair &pair) override;
    void deleteProfileBaselines(const Uuid &profileID) override;

    // Commits the deferred writes still pending (the destructor does too). Throws nothing.
    void commitDeferred() noexcept;

    ~SQLiteStateStore() override;

private:
    struct PendingWrite {
        std::uint64_t ticket = 0;
        std::function<void()> write; // runs its statements inside the commit's transaction
        bool deferred = false;
        std::optional<std::pair<Uuid, OperationIntent::State>> intent; // the intent state it stores
    };

    // Adds a write to the pending list and returns its ticket.
    std::uint64_t enqueue(std::function<void()> write, bool deferred,
                          std::optional<std::pair<Uuid, OperationIntent::State>> intent = std::nullopt);
    // Queues an ordinary write and returns once a commit holding it is done; throws its own failure.
    void writeNow(std::function<void()> write,
                  std::optional<std::pair<Uuid, OperationIntent::State>> intent = std::nullopt);
    // With the connection held: commits every pending write (see above).
    void commitPendingLocked();
    std::vector<OperationIntent> loadIntents(const std::string &condition,
                                             const std::function<bool(OperationIntent::State)> &wanted,
                                             const std::string &order = "rowid",
                                             const std::string &fragment = {});
    void runSaveItems(std::span<const TransferItem> items);
    void runSaveIntent(const OperationIntent &intent);
    void commitDeferredWhenDue(std::stop_token stop);

    std::mutex mutex_; // the connection, and the fields below it
    SQLiteConnection connection_;
    std::uint64_t committedThrough_ = 0;                   // every ticket up to this one is settled
    std::map<std::uint64_t, std::exception_ptr> failures_; // ordinary writes that failed, by ticket

    // Intent lists are read on a connection of their own, so that a read waits for no commit in progress:
    // it sees what is committed, and the intent writes not yet in it (pending, or in the commit under way)
    // are accounted for as loadIntents says.
    std::mutex readMutex_; // the connection below
    SQLiteConnection readConnection_;

    std::mutex pendingMutex_; // the pending list and the intents being committed; never held while waiting
                              // for the connection
    std::condition_variable_any pendingChanged_;
    std::vector<PendingWrite> pending_;
    std::vector<PendingWrite> committing_; // the intent writes of the commit under way (without their writes)
    std::uint64_t nextTicket_ = 1;
    const std::chrono::milliseconds deferredCommitDelay_;
    std::jthread deferredCommitter_; // last: stopped and joined first
};

} // namespace corvane
