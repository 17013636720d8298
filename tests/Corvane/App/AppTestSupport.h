#pragma once

// A private home for one application model: HOME, the XDG folders and TMPDIR all inside one temporary
// folder, so the settings, the database and its fallback land there and nowhere else.

#include "tests/support/CommandOutput.h"
#include "tests/support/EnvironmentOverride.h"
#include "tests/support/Files.h"
#include "tests/support/TempFolder.h"

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace corvane::test {

class AppHome {
public:
    AppHome()
        : home_("HOME", (folder_ / "home").string()), data_("XDG_DATA_HOME", (folder_ / "data").string()),
          config_("XDG_CONFIG_HOME", (folder_ / "config").string()),
          cache_("XDG_CACHE_HOME", (folder_ / "cache").string()),
          temporary_("TMPDIR", (folder_ / "tmp").string())
    {
        std::filesystem::create_directories(folder_ / "home");
        std::filesystem::create_directories(folder_ / "tmp");
    }

    const std::filesystem::path &root() const { return folder_.path(); }
    std::filesystem::path home() const { return folder_ / "home"; }
    std::filesystem::path dataFolder() const { return folder_ / "data" / "Corvane"; }
    std::filesystem::path settingsFolder() const { return folder_ / "config" / "Corvane"; }
    std::filesystem::path database() const { return dataFolder() / "corvane.sqlite"; }
    std::filesystem::path temporaryFolder() const { return folder_ / "tmp"; }

private:
    TempFolder folder_;
    EnvironmentOverride home_;
    EnvironmentOverride data_;
    EnvironmentOverride config_;
    EnvironmentOverride cache_;
    EnvironmentOverride temporary_;
};

// Runs `sql` on the SQLite file at `path` (created when missing) with the sqlite3 library itself.
inline bool runSql(const std::filesystem::path &path, const std::string &sql)
{
    std::filesystem::create_directories(path.parent_path());
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
              sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// The permission bits of `path` as `stat -c %a` prints them.
inline std::string modeText(const std::filesystem::path &path)
{
    std::string text = runCommand({"stat", "-c", "%a", path.string()}).standardOutput;
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

} // namespace corvane::test
