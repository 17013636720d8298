#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace corvane {

// One value bound to a statement or read from a result column: text (UTF-8), a signed 64-bit integer, or
// NULL. Optional texts and integers become NULL when absent. Flags are bound as integers through `flag`, so
// that a bool never turns into a value by accident.
class SQLiteValue {
public:
    using Storage = std::variant<std::nullptr_t, std::int64_t, std::string>;

    SQLiteValue(std::nullptr_t = nullptr) : storage_(nullptr) {}
    SQLiteValue(std::int64_t value) : storage_(value) {}
    SQLiteValue(int value) : storage_(std::int64_t{value}) {}
    SQLiteValue(std::string value) : storage_(std::move(value)) {}
    SQLiteValue(std::string_view value) : storage_(std::string(value)) {}
    SQLiteValue(const char *value) : storage_(std::string(value)) {}
    SQLiteValue(const std::optional<std::string> &value);
    SQLiteValue(const std::optional<std::int64_t> &value);
    SQLiteValue(bool) = delete;

    // 1 for true, 0 for false: how the database keeps every flag.
    static SQLiteValue flag(bool value) { return SQLiteValue(std::int64_t{value ? 1 : 0}); }

    bool isNull() const { return std::holds_alternative<std::nullptr_t>(storage_); }
    const std::int64_t *integer() const { return std::get_if<std::int64_t>(&storage_); }
    const std::string *text() const { return std::get_if<std::string>(&storage_); }
    const Storage &storage() const { return storage_; }

    bool operator==(const SQLiteValue &) const = default;

private:
    Storage storage_;
};

} // namespace corvane
