/*
 * Copies a statement's current row into owned values, so that it outlives the next step, and hands
 * them out by column name. The getters share one lookup and differ in how they answer a missing
 * column or the wrong kind: by throwing or with nothing. No getter converts between integer and
 * text.
 */
#include "SQLiteStore/Row.h"

#include "SQLiteStore/StoreError.h"

namespace corvane {

Row Row::fromStatement(sqlite3_stmt *statement)
{
    Row row;
    const int count = sqlite3_column_count(statement);
    for (int index = 0; index < count; ++index) {
        const std::string name = sqlite3_column_name(statement, index);
        switch (sqlite3_column_type(statement, index)) {
        case SQLITE_INTEGER:
            row.values.insert_or_assign(name,
                                        SQLiteValue(std::int64_t{sqlite3_column_int64(statement, index)}));
            break;
        case SQLITE_NULL:
            row.values.insert_or_assign(name, SQLiteValue());
            break;
        default: {
            // The text call comes before the byte count because it converts the value in place: a
            // REAL 1.5 becomes "1.5", and only then is its length 3. Taking the length from SQLite
            // keeps text after a NUL.
            const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, index));
            // SQLite can return null for a column that is not NULL, as when memory runs out, and a
            // std::string cannot be built from that.
            if (!text) {
                row.values.insert_or_assign(name, SQLiteValue());
                break;
            }
            const auto length = static_cast<std::size_t>(sqlite3_column_bytes(statement, index));
            row.values.insert_or_assign(name, SQLiteValue(std::string(text, length)));
        }
        }
    }
    return row;
}

const SQLiteValue *Row::find(std::string_view column) const
{
    const auto found = values.find(column);
    return found == values.end() ? nullptr : &found->second;
}

std::int64_t Row::integer(std::string_view column) const
{
    if (const SQLiteValue *value = find(column))
        if (const std::int64_t *number = value->integer())
            return *number;
    throw StoreError("column " + std::string(column) + " is not an integer");
}

// The reference points into `values`, so it must not be used after the row is gone.
const std::string &Row::text(std::string_view column) const
{
    if (const SQLiteValue *value = find(column))
        if (const std::string *text = value->text())
            return *text;
    throw StoreError("column " + std::string(column) + " is not text");
}

std::optional<std::string> Row::optionalText(std::string_view column) const
{
    if (const SQLiteValue *value = find(column))
        if (const std::string *text = value->text())
            return *text;
    return std::nullopt;
}

std::optional<std::int64_t> Row::optionalInt(std::string_view column) const
{
    if (const SQLiteValue *value = find(column))
        if (const std::int64_t *number = value->integer())
            return *number;
    return std::nullopt;
}

} // namespace corvane
