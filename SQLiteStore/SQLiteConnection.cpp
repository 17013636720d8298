/*
 * Wraps one SQLite handle: opening applies the settings, and SQL then runs either as plain text
 * through `execute` or as a prepared statement with bound values. The prepared calls go through
 * `kept`, which leases a statement from the cache or compiles one, then through `bind` and `step`.
 * Result codes that mean failure become StoreError on the way, so callers check no codes. The one
 * exception is the rollback, which must not hide the error that led to it.
 */
#include "SQLiteStore/SQLiteConnection.h"

#include <chrono>
#include <thread>

#include "SQLiteStore/StoreError.h"

namespace corvane {

namespace {

constexpr int busyTimeoutMilliseconds = 5000;
constexpr int maximumBusyRetries = 100;

} // namespace

SQLiteConnection::SQLiteConnection(const std::filesystem::path &path)
{
    sqlite3 *raw = nullptr;
    const int result = sqlite3_open_v2(
        path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    // The handle is owned from here on, so a failed open or a failed setting below closes it.
    handle_.reset(raw);
    if (result != SQLITE_OK || !raw)
        throw StoreError("could not open " + path.string(), result);
    sqlite3_busy_timeout(raw, busyTimeoutMilliseconds);
    // The busy timeout is already set here, yet SQLite can report busy without waiting it out, so
    // the switch to WAL has its own retries. WAL mode is recorded in the file; the settings below
    // belong to this connection and are lost when it closes, so every open makes them again.
    executeRetryingBusy("PRAGMA journal_mode = WAL");
    execute("PRAGMA synchronous = FULL");
    execute("PRAGMA fullfsync = ON");
    execute("PRAGMA checkpoint_fullfsync = ON");
    execute("PRAGMA foreign_keys = ON");
}

void SQLiteConnection::fail(int code) const
{
    // SQLite's message describes the latest call on the handle, so `fail` must come before any
    // other call on it.
    throw StoreError(sqlite3_errmsg(handle_.get()), code);
}

void SQLiteConnection::execute(const std::string &sql)
{
    char *errorText = nullptr;
    const int result = sqlite3_exec(handle_.get(), sql.c_str(), nullptr, nullptr, &errorText);
    if (result == SQLITE_OK)
        return;
    if (!errorText)
        fail(result);
    // The message is copied first because SQLite allocated the buffer and it has to be freed
    // before the throw.
    std::string message(errorText);
    sqlite3_free(errorText);
    throw StoreError(std::move(message), result);
}

void SQLiteConnection::executeRetryingBusy(const std::string &sql)
{
    for (int retries = 0;; ++retries) {
        try {
            execute(sql);
            return;
        } catch (const StoreError &error) {
            if (error.sqliteCode() != SQLITE_BUSY || retries >= maximumBusyRetries)
                throw;
        }
        // The sleeps grow from 11 ms (retries 0) to 110 ms (retries 99), about 6 s in all; a busy
        // answer to attempt 101 is rethrown.
        std::this_thread::sleep_for(std::chrono::milliseconds(11 + retries));
    }
}

SQLiteStatementHandle SQLiteConnection::prepare(const std::string &sql, std::span<const SQLiteValue> values)
{
    sqlite3_stmt *raw = nullptr;
    const int result = sqlite3_prepare_v2(handle_.get(), sql.c_str(), -1, &raw, nullptr);
    SQLiteStatementHandle statement(raw);
    // Blank SQL or a lone comment prepares with SQLITE_OK but yields no statement, so the handle
    // is tested too.
    if (result != SQLITE_OK || !statement)
        throw StoreError(std::string(sqlite3_errmsg(handle_.get())) + " while preparing: " + sql, result);
    bind(statement.get(), values);
    return statement;
}

SQLiteStatementCache::Lease SQLiteConnection::kept(const std::string &sql,
                                                   std::span<const SQLiteValue> values)
{
    SQLiteStatementHandle statement = statements_.take(sql);
    if (!statement)
        return SQLiteStatementCache::Lease(statements_, sql, prepare(sql, values));
    // The cached statement goes into the lease before binding, so that the lease already owns it
    // if `bind` throws.
    SQLiteStatementCache::Lease lease(statements_, sql, std::move(statement));
    bind(lease.get(), values);
    return lease;
}

void SQLiteConnection::bind(sqlite3_stmt *statement, std::span<const SQLiteValue> values) const
{
    for (std::size_t index = 0; index < values.size(); ++index) {
        // SQLite counts parameters from 1, so values[0] goes to the first "?". Surplus values fail
        // with SQLITE_RANGE; parameters left without a value read as NULL.
        const int parameter = static_cast<int>(index) + 1;
        const int bound = std::visit(
            [&](const auto &value) {
                using Value = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<Value, std::string>)
                    // Bound by byte length, so a text holding a NUL is stored whole rather than cut short.
                    return sqlite3_bind_text64(statement, parameter, value.data(), value.size(),
                                               SQLITE_TRANSIENT, SQLITE_UTF8);
                else if constexpr (std::is_same_v<Value, std::int64_t>)
                    return sqlite3_bind_int64(statement, parameter, value);
                else
                    return sqlite3_bind_null(statement, parameter);
            },
            values[index].storage());
        if (bound != SQLITE_OK)
            fail(bound);
    }
}

bool SQLiteConnection::step(sqlite3_stmt *statement)
{
    const int result = sqlite3_step(statement);
    if (result == SQLITE_ROW)
        return true;
    if (result == SQLITE_DONE)
        return false;
    fail(result);
}

void SQLiteConnection::run(const std::string &sql, std::span<const SQLiteValue> values)
{
    const SQLiteStatementCache::Lease statement = kept(sql, values);
    step(statement.get());
}

std::vector<Row> SQLiteConnection::query(const std::string &sql, std::span<const SQLiteValue> values)
{
    std::vector<Row> rows;
    forEachRow(sql, values, [&rows](Row row) { rows.push_back(std::move(row)); });
    return rows;
}

void SQLiteConnection::forEachRow(const std::string &sql, std::span<const SQLiteValue> values,
                                  const std::function<void(Row)> &visit)
{
    // The lease lasts for the whole loop, and also ends when `visit` throws. Each Row is a copy,
    // so `visit` may keep it.
    const SQLiteStatementCache::Lease statement = kept(sql, values);
    while (step(statement.get()))
        visit(Row::fromStatement(statement.get()));
}

int SQLiteConnection::intScalar(const std::string &sql)
{
    const SQLiteStatementCache::Lease statement = kept(sql, {});
    if (!step(statement.get()))
        return 0;
    // A NULL column also gives 0, and an integer beyond 32 bits loses its upper half.
    return sqlite3_column_int(statement.get(), 0);
}

void SQLiteConnection::rollbackQuietly() noexcept
{
    // Called directly rather than through `execute`, which would throw inside a noexcept function.
    // A failure is normal when SQLite has already ended the transaction by itself.
    sqlite3_exec(handle_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
}

} // namespace corvane
