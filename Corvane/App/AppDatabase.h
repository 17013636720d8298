#pragma once

// The application's database: one file opened by its three stores, each on its own connection, or for one
// run a new file in the temporary folder when the saved one cannot be opened.
//
// Opening blocks on the disk; the application does it once, while it is made and before any window shows.

#include "SQLiteStore/SQLiteProfileStore.h"
#include "SQLiteStore/SQLiteStateStore.h"
#include "SQLiteStore/SQLiteTrustStore.h"

#include <QString>

#include <filesystem>
#include <memory>
#include <optional>

namespace corvane {

struct AppDatabase {
    // The start-up message when the saved database had to be replaced for this run.
    static QString fallbackWarning();
    // Why the process stops when not even a temporary database opens.
    static constexpr const char *fatalText = "no database could be opened, not even a temporary one";

    std::filesystem::path path; // the file the stores have open
    std::shared_ptr<SQLiteStateStore> state;
    std::shared_ptr<SQLiteProfileStore> profiles;
    std::shared_ptr<SQLiteTrustStore> trust;
    std::optional<QString> warning; // fallbackWarning() when `path` is the temporary file

    // Opens `database`, creating it empty and owner-only (0600) first when it is missing, so that its -wal
    // and -shm files take the same mode. A file that is no database of ours (garbage, another program's, a
    // newer schema) or that any store refuses is left as it is, byte for byte, and a new owner-only file
    // "corvane-session-<UUID>.sqlite" in `temporaryFolder` is opened instead, with the warning. Nothing when
    // that fails too, or when there is no temporary folder.
    static std::optional<AppDatabase> open(const std::filesystem::path &database,
                                           const std::optional<std::filesystem::path> &temporaryFolder);
};

} // namespace corvane
