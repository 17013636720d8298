#include "SQLiteStore/DatabaseFileCheck.h"

#include "SQLiteStore/SQLiteHandles.h"
#include "SQLiteStore/SchemaScripts.h"
#include "SQLiteStore/SchemaTooNew.h"
#include "SQLiteStore/StoreError.h"

#include <string>
#include <system_error>

namespace corvane {

namespace {

// As long as the stores' own connections wait for another connection's lock: a connection that closes the
// file last folds its log back in under an exclusive lock, and a look that came then would otherwise refuse
// a good file.
constexpr int busyTimeoutMilliseconds = 5000;

// The one integer that `sql` answers with.
int scalar(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *raw = nullptr;
    const int prepared = sqlite3_prepare_v2(db, sql, -1, &raw, nullptr);
    const SQLiteStatementHandle statement(raw);
    if (prepared != SQLITE_OK)
        throw StoreError(sqlite3_errmsg(db), prepared);
    const int stepped = sqlite3_step(statement.get());
    if (stepped != SQLITE_ROW)
        throw StoreError(sqlite3_errmsg(db), stepped);
    return sqlite3_column_int(statement.get(), 0);
}

} // namespace

void checkDatabaseFileIsOurs(const std::filesystem::path &path)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error == std::errc::no_such_file_or_directory || (!error && size == 0))
        return;
    sqlite3 *raw = nullptr;
    const int opened =
        sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX, nullptr);
    const SQLiteConnectionHandle db(raw);
    if (opened != SQLITE_OK || !raw)
        throw StoreError("could not open " + path.string(), opened);
    sqlite3_busy_timeout(raw, busyTimeoutMilliseconds);
    const int version = scalar(db.get(), "PRAGMA user_version");
    if (version < 0 || version > latestSchemaVersion)
        throw SchemaTooNew(version, latestSchemaVersion);
    if (version == 0 && scalar(db.get(), "SELECT count(*) FROM sqlite_master") > 0)
        throw StoreError(path.string() + " is another program's database");
}

} // namespace corvane
