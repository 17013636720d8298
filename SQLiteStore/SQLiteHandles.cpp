#include "SQLiteStore/SQLiteHandles.h"

namespace corvane {

void SQLiteConnectionCloser::operator()(sqlite3 *db) const noexcept
{
    // close_v2 defers the close until every statement is finalized, so the order of destruction is free.
    sqlite3_close_v2(db);
}

void SQLiteStatementFinalizer::operator()(sqlite3_stmt *statement) const noexcept
{
    sqlite3_finalize(statement);
}

} // namespace corvane
