/*
 * Composes the text of what(): "locked" with code 5 becomes "locked (sqlite 5)".
 */
#include "SQLiteStore/StoreError.h"

namespace corvane {

namespace {

std::string describe(const std::string &message, std::optional<int> sqliteCode)
{
    if (!sqliteCode)
        return message;
    return message + " (sqlite " + std::to_string(*sqliteCode) + ")";
}

} // namespace

// The base class is initialised first, so describe reads the message before it is moved into
// message_.
StoreError::StoreError(std::string message, std::optional<int> sqliteCode)
    : std::runtime_error(describe(message, sqliteCode)), message_(std::move(message)), sqliteCode_(sqliteCode)
{}

} // namespace corvane
