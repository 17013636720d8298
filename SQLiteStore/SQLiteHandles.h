#pragma once

#include <memory>

#include <sqlite3.h>

namespace corvane {

// Owning handles for the sqlite3 C API: a connection closes and a statement finalizes when its owner goes.
struct SQLiteConnectionCloser {
    void operator()(sqlite3 *db) const noexcept;
};
struct SQLiteStatementFinalizer {
    void operator()(sqlite3_stmt *statement) const noexcept;
};

using SQLiteConnectionHandle = std::unique_ptr<sqlite3, SQLiteConnectionCloser>;
using SQLiteStatementHandle = std::unique_ptr<sqlite3_stmt, SQLiteStatementFinalizer>;

} // namespace corvane
