#pragma once

#include <filesystem>
#include <mutex>

#include "SQLiteStore/SQLiteConnection.h"
#include "TransferCore/Stores/TrustStore.h"

namespace corvane {

// The trust store over the database's trust table: one accepted host key per host, port and protocol,
// compared exactly. Calls are serialised on the store's own connection and block on disk I/O; callable from
// any thread. Failures are StoreErrors.
class SQLiteTrustStore final : public TrustStore {
public:
    // Opens its own connection; the file must be at schema version 2 or later (the state store migrates it).
    explicit SQLiteTrustStore(const std::filesystem::path &path);

    std::optional<TrustRecord> trustRecord(const Endpoint &endpoint) override;
    void saveTrustRecord(const TrustRecord &record) override;

private:
    std::mutex mutex_;
    SQLiteConnection connection_;
};

} // namespace corvane
