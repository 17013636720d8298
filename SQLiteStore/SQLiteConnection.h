#pragma once

#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "SQLiteStore/Row.h"
#include "SQLiteStore/SQLiteHandles.h"
#include "SQLiteStore/SQLiteStatementCache.h"
#include "SQLiteStore/SQLiteValue.h"

namespace corvane {

// One connection to the database file, owned by exactly one store. `run`, `query`, `forEachRow` and
// `intScalar` keep the statement of each SQL text they prepared and bind it afresh the next time (the
// statement is reset and its bindings cleared when the call ends, so nothing of one call outlives it);
// values always travel as bound parameters. Every failure is a StoreError carrying the SQLite result code;
// after a failure the connection stays open and usable.
//
// All calls block on disk I/O and may wait up to 5 s for another connection's write lock. A connection is
// used by one thread at a time (its store serialises calls); it is opened in serialized mode all the same.
class SQLiteConnection {
public:
    // Opens or creates the file (its folder must exist) and applies the connection settings: a 5000 ms busy
    // timeout, WAL journal (retried while busy), synchronous FULL, full syncs and foreign keys on.
    explicit SQLiteConnection(const std::filesystem::path &path);

    SQLiteConnection(SQLiteConnection &&) noexcept = default;
    SQLiteConnection &operator=(SQLiteConnection &&) noexcept = default;

    // Runs SQL text of one or more statements; result rows are discarded. Statements before a failing one
    // stay applied.
    void execute(const std::string &sql);
    // `execute`, retried while SQLite reports busy: up to 100 retries, sleeping 11 ms + 1 ms per retry made.
    void executeRetryingBusy(const std::string &sql);

    // Prepares one statement with the values bound to parameters 1, 2, … in order; the caller owns it (it is
    // not kept).
    SQLiteStatementHandle prepare(const std::string &sql, std::span<const SQLiteValue> values = {});
    // Steps a prepared statement once: true for a row, false when done; any other result throws.
    bool step(sqlite3_stmt *statement);
    // Prepares, steps once and finalizes: the form of every INSERT, UPDATE and DELETE.
    void run(const std::string &sql, std::span<const SQLiteValue> values = {});
    void run(const std::string &sql, std::initializer_list<SQLiteValue> values)
    {
        run(sql, std::span<const SQLiteValue>(values.begin(), values.size()));
    }
    // Prepares and steps to the end, returning every row.
    std::vector<Row> query(const std::string &sql, std::span<const SQLiteValue> values = {});
    std::vector<Row> query(const std::string &sql, std::initializer_list<SQLiteValue> values)
    {
        return query(sql, std::span<const SQLiteValue>(values.begin(), values.size()));
    }
    // Prepares and steps to the end, handing each row to `visit` as it is read, so that a long result is
    // never held whole in its generic form.
    void forEachRow(const std::string &sql, std::span<const SQLiteValue> values,
                    const std::function<void(Row)> &visit);
    void forEachRow(const std::string &sql, std::initializer_list<SQLiteValue> values,
                    const std::function<void(Row)> &visit)
    {
        forEachRow(sql, std::span<const SQLiteValue>(values.begin(), values.size()), visit);
    }
    // The first column of the first row as a 32-bit integer, or 0 when there is no row
    // ("PRAGMA user_version").
    int intScalar(const std::string &sql);

    // Runs `body` between "BEGIN IMMEDIATE" and "COMMIT", so the write lock is taken at the start. When
    // BEGIN fails nothing else runs; when the body or COMMIT fails, ROLLBACK runs (its own failure is
    // dropped) and the original error is rethrown. Returns what the body returns.
    template <class Body> std::invoke_result_t<Body &> inImmediateTransaction(Body &&body)
    {
        execute("BEGIN IMMEDIATE");
        try {
            if constexpr (std::is_void_v<std::invoke_result_t<Body &>>) {
                body();
                execute("COMMIT");
            } else {
                auto result = body();
                execute("COMMIT");
                return result;
            }
        } catch (...) {
            rollbackQuietly();
            throw;
        }
    }

    sqlite3 *handle() const { return handle_.get(); }

private:
    // The kept statement of `sql` (prepared when there is none free) with the values bound.
    SQLiteStatementCache::Lease kept(const std::string &sql, std::span<const SQLiteValue> values);
    void bind(sqlite3_stmt *statement, std::span<const SQLiteValue> values) const;
    void rollbackQuietly() noexcept;
    [[noreturn]] void fail(int code) const;

    SQLiteConnectionHandle handle_;
    SQLiteStatementCache statements_;
};

} // namespace corvane
