/*
 * Reads and writes accepted host keys in the trust table, keyed by host, port and protocol.
 * Opening refuses a file below schema 2, because migration step 2 creates that table and this
 * store runs no migrations itself. Both calls hold mutex_ for as long as they use the one
 * connection.
 */
#include "SQLiteStore/SQLiteTrustStore.h"

#include "SQLiteStore/SchemaMigration.h"
#include "SQLiteStore/StoredValues.h"

namespace corvane {

SQLiteTrustStore::SQLiteTrustStore(const std::filesystem::path &path)
    : connection_(openAtSchema(path, 2, "the trust table needs schema 2; the file is at "))
{}

std::optional<TrustRecord> SQLiteTrustStore::trustRecord(const Endpoint &endpoint)
{
    const std::lock_guard guard(mutex_);
    // The three conditions cover the whole primary key, so at most one row comes back.
    const std::vector<Row> rows =
        connection_.query("SELECT * FROM trust WHERE host = ? AND port = ? AND protocol = ?",
                          {endpoint.host, endpoint.port, stored::name(endpoint.transferProtocol)});
    if (rows.empty())
        return std::nullopt;
    const Row &row = rows.front();
    return TrustRecord{endpoint, row.text("key_type"), row.text("fingerprint"),
                       dateFromWholeSecondsSince1970(row.integer("accepted_at"))};
}

void SQLiteTrustStore::saveTrustRecord(const TrustRecord &record)
{
    const std::lock_guard guard(mutex_);
    // The conflict target is the table's primary key: accepting another key for a known endpoint
    // overwrites its row, and the earlier fingerprint is gone.
    connection_.run("INSERT INTO trust (host, port, protocol, key_type, fingerprint, accepted_at)\n"
                    "VALUES (?, ?, ?, ?, ?, ?)\n"
                    "ON CONFLICT(host, port, protocol) DO UPDATE SET\n"
                    "key_type = excluded.key_type,\n"
                    "fingerprint = excluded.fingerprint,\n"
                    "accepted_at = excluded.accepted_at",
                    {record.endpoint.host, record.endpoint.port,
                     stored::name(record.endpoint.transferProtocol), record.keyType, record.fingerprint,
                     stored::instant(record.acceptedAt)});
}

} // namespace corvane
