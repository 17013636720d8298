/*
 * An absent optional leaves storage_ at its first alternative, nullptr, which stands for SQL NULL.
 */
#include "SQLiteStore/SQLiteValue.h"

namespace corvane {

SQLiteValue::SQLiteValue(const std::optional<std::string> &value)
{
    if (value)
        storage_ = *value;
}

SQLiteValue::SQLiteValue(const std::optional<std::int64_t> &value)
{
    if (value)
        storage_ = *value;
}

} // namespace corvane
