#include "SQLiteStore/SQLiteStatementCache.h"
#include "TransferCore/IgnoredFailure.h"

namespace corvane {

SQLiteStatementCache::Lease::~Lease()
{
    if (statement_)
        cache_->giveBack(std::move(sql_), std::move(statement_));
}

SQLiteStatementHandle SQLiteStatementCache::take(const std::string &sql)
{
    const auto found = kept_.find(sql);
    if (found == kept_.end())
        return nullptr;
    SQLiteStatementHandle statement = std::move(found->second);
    kept_.erase(found);
    return statement;
}

void SQLiteStatementCache::giveBack(std::string sql, SQLiteStatementHandle statement) noexcept
{
    // A reset repeats the error of a failed step, which its caller already had; the statement is usable again
    // all the same.
    sqlite3_reset(statement.get());
    sqlite3_clear_bindings(statement.get());
    if (kept_.size() >= capacity || kept_.contains(sql))
        return; // finalized as the handle goes
    try {
        kept_.emplace(std::move(sql), std::move(statement));
    } catch (...) {
        // Out of memory: the statement is finalized instead of kept.
        logCurrentFailure("SQLiteStore", "a prepared statement could not be kept");
    }
}

} // namespace corvane
