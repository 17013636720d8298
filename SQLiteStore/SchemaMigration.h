#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "SQLiteStore/SQLiteConnection.h"

namespace corvane {

// Brings the database file behind `connection` (the state store's, just opened on `path`) to
// latestSchemaVersion, one immediate transaction per step; each step reads the version again under the write
// lock, so a step another connection already applied is skipped. Before upgrading a file at version 1 or
// later it writes a backup copy (see backUpBeforeMigrating); a new file gets none. A file at a newer
// version, or at a negative one that this system never writes, throws SchemaTooNew and is not touched. A
// failing step is rolled back and its StoreError thrown; the steps before it stay committed.
//
// Blocks on disk I/O; runs of all connections in the process are serialised by one lock.
void migrateSchema(SQLiteConnection &connection, const std::filesystem::path &path,
                   const std::optional<std::filesystem::path> &backupDirectory);

// Writes "<database file name>.v<version>.backup" into `backupDirectory` (created when missing), or beside
// the database when none is given: a consistent copy, owner-only (0600) from the moment it exists, flushed to
// the disk and renamed into place over an earlier backup of the same version. On failure no temporary file is
// left behind and StoreError "could not back the queue up before migrating: <cause>" is thrown.
void backUpBeforeMigrating(SQLiteConnection &connection, const std::filesystem::path &path,
                           const std::optional<std::filesystem::path> &backupDirectory, int version);

// Opens a connection for a store that only reads and writes its own tables and never migrates: the file must
// be at `minimumVersion` or later (the state store opens it first and migrates it). A lower version throws
// StoreError `refusal` followed by the version in decimal.
SQLiteConnection openAtSchema(const std::filesystem::path &path, int minimumVersion,
                              std::string_view refusal);

} // namespace corvane
