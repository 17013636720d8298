#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

#include "tests/support/CommandOutput.h"

namespace corvane::test {

// What the standard `sqlite3` command-line tool prints for `sql` run against `database` (list mode, "|"
// between columns, one line per row, the last line break dropped), so that tests check what a user's file
// really holds with a reader other than our own code. Throws when the tool fails.
inline std::string sqliteCli(const std::filesystem::path &database, const std::string &sql)
{
    CommandOutput output = runCommand({"sqlite3", "-batch", database.string(), sql});
    if (output.exitCode != 0)
        throw std::runtime_error("sqlite3 failed on: " + sql);
    if (!output.standardOutput.empty() && output.standardOutput.back() == '\n')
        output.standardOutput.pop_back();
    return output.standardOutput;
}

} // namespace corvane::test
