#pragma once

#include <array>
#include <string_view>

namespace corvane {

// The database file's schema version is its `PRAGMA user_version`. Entry k of `schemaMigrations` takes the
// file from version k to k + 1; a new file (version 0) runs all of them. The tables, their column order,
// constraints and defaults are the file format: never edit a step, add a new one.
inline constexpr int latestSchemaVersion = 13;

extern const std::array<std::string_view, latestSchemaVersion> schemaMigrations;

} // namespace corvane
