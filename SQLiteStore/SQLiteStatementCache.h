#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>

#include "SQLiteStore/SQLiteHandles.h"

namespace corvane {

// The statements one connection prepared, kept by their SQL text so that a text run again is bound and
// stepped without being parsed again. A statement is lent out whole (taken from the cache while in use), so
// the same text used again while it is being stepped (a row visitor that queries) gets a statement of its
// own. Back in the cache a statement is reset and its bindings cleared, however its use ended: it holds no
// lock, no read transaction and no value of the call that used it.
//
// Used by the thread that holds its connection; not synchronised itself.
class SQLiteStatementCache {
public:
    // A statement on loan: returned to the cache when the lease goes.
    class Lease {
    public:
        Lease(SQLiteStatementCache &cache, std::string sql, SQLiteStatementHandle statement)
            : cache_(&cache), sql_(std::move(sql)), statement_(std::move(statement))
        {}
        Lease(Lease &&other) noexcept = default;
        Lease &operator=(Lease &&) = delete;
        ~Lease();

        sqlite3_stmt *get() const { return statement_.get(); }

    private:
        SQLiteStatementCache *cache_;
        std::string sql_;
        SQLiteStatementHandle statement_;
    };

    // At most this many texts are kept; a statement of a text beyond them is finalized after its use. The
    // stores run a few dozen texts.
    static constexpr std::size_t capacity = 64;

    // The kept statement of `sql`, or none when it has none free (the caller prepares one).
    SQLiteStatementHandle take(const std::string &sql);

private:
    void giveBack(std::string sql, SQLiteStatementHandle statement) noexcept;

    std::unordered_map<std::string, SQLiteStatementHandle> kept_;
};

} // namespace corvane
