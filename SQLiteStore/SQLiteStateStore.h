#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "SQLiteStore/SQLiteConnection.h"
#include "TransferCore/Stores/StateStore.h"
#include "TransferCore/Stores/SyncBaselineStore.h"

namespace corvane {

// The transfer queue's persistent memory (jobs, items, the operation-intent journal) and the two-way sync
// baselines, in the tables jobs, items, intents and sync_baselines. It is the one store that migrates the
// database: open it first, then the profile and trust stores on the same path.
//
// Calls are serialised on the store's own connection and block on disk I/O; callable from any thread.
// Every failure is a StoreError: SQLite's own, the Row error naming a column, "a stored job/item/intent could
// not be decoded", "could not encode a stored value", "could not read a stored value", or the JSON reader's
// or decoder's message for a JSON column that is malformed or of the wrong shape.
class SQLiteStateStore final : public StateStore, public SyncBaselineStore {
public:
    // Opens its own connection and migrates the file (migrateSchema), writing a pre-upgrade backup into
    // `backupDirectory`, or beside the file when none is given. Throws SchemaTooNew for a newer file.
    explicit SQLiteStateStore(const std::filesystem::path &path,
                              const std::optional<std::filesystem::path> &backupDirectory = std::nullopt);

    void saveJob(const TransferJob &job) override;
    void updateJobState(const Uuid &id, TransferState state) override;
    std::vector<TransferJob> loadJobs() override;
    int purgeFinished(Date before) override;
    // Compacts the file; a failure is thrown.
    void vacuum();

    void saveItems(std::span<const TransferItem> items) override;
    void updateItemProgress(const Uuid &id, TransferState state, std::int64_t verifiedOffset,
                            VerificationLevel verificationLevel) override;
    void updateItemState(const Uuid &id, TransferState state) override;
    std::vector<TransferItem> loadItems(const Uuid &jobID) override;

    void saveIntent(const OperationIntent &intent) override;
    std::vector<OperationIntent> openIntents() override;
    std::vector<OperationIntent> unresolvedIntents() override;

    TwoWaySync::Baseline loadBaseline(const SyncPair &pair) override;
    void saveBaseline(const TwoWaySync::Baseline &baseline, const SyncPair &pair) override;
    void deleteProfileBaselines(const Uuid &profileID) override;

private:
    std::vector<OperationIntent> loadIntents(const std::string &condition);

    std::mutex mutex_;
    SQLiteConnection connection_;
};

} // namespace corvane
