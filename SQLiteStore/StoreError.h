#pragma once

#include <optional>
#include <stdexcept>
#include <string>

namespace corvane {

// The error of the database layer and of the stores built on it. `sqliteCode` is the SQLite result code when
// the library reported the failure, and absent for failures the layer or a store raises itself. `what()` is
// the text form: the message alone, or the message followed by " (sqlite <code>)".
class StoreError : public std::runtime_error {
public:
    explicit StoreError(std::string message, std::optional<int> sqliteCode = std::nullopt);

    const std::string &message() const { return message_; }
    std::optional<int> sqliteCode() const { return sqliteCode_; }
    std::string description() const { return what(); }

private:
    std::string message_;
    std::optional<int> sqliteCode_;
};

} // namespace corvane
