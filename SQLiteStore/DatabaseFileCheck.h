#pragma once

#include <filesystem>

namespace corvane {

// Looks at the file at `path` before any store opens it for writing, and throws when the stores must leave it
// alone: a StoreError when it is no SQLite database or another program's database (schema version 0 with
// tables of its own), SchemaTooNew when its version is one this build does not understand. A missing or
// empty file passes. The file is opened read-only, so its bytes stay as they are whatever the answer; opening
// it for writing would not (switching a rollback-journal file to WAL rewrites its header). A file another
// connection holds locked is waited for, as the stores wait for it.
//
// Blocks on disk I/O; callable from any thread.
void checkDatabaseFileIsOurs(const std::filesystem::path &path);

} // namespace corvane
