#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <sqlite3.h>

#include "SQLiteStore/SQLiteValue.h"

namespace corvane {

// One result row: each column's name, as the library reports it, mapped to its value. INTEGER columns are
// integers, NULL is null, and every other storage class (REAL, TEXT, BLOB) arrives as its text form. When two
// columns share a name, the later one's value is kept.
class Row {
public:
    Row() = default;
    // Reads the statement's current row (after a step returned SQLITE_ROW).
    static Row fromStatement(sqlite3_stmt *statement);

    // The integer in the column; throws StoreError "column <name> is not an integer" when the column is
    // missing or holds anything else.
    std::int64_t integer(std::string_view column) const;
    // The text in the column; throws StoreError "column <name> is not text" otherwise.
    const std::string &text(std::string_view column) const;
    // The text or integer when the column holds one; nothing otherwise (missing, NULL, the other kind).
    std::optional<std::string> optionalText(std::string_view column) const;
    std::optional<std::int64_t> optionalInt(std::string_view column) const;

    std::map<std::string, SQLiteValue, std::less<>> values;

private:
    const SQLiteValue *find(std::string_view column) const;
};

} // namespace corvane
