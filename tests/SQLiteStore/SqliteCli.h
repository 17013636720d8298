#pragma once

// Runs the standard `sqlite3` command-line tool on a database file, so that tests check what a user's file
// really holds with a reader other than our own code.

#include <array>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace corvane::test {

// The tool's standard output for `sql` run against `database` (list mode, "|" between columns, one line per
// row). Throws when the tool cannot be started or exits non-zero.
inline std::string sqliteCli(const std::filesystem::path &database, const std::string &sql)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    std::string databaseText = database.string();
    std::string tool = "sqlite3";
    std::string batch = "-batch";
    std::string sqlText = sql;
    std::vector<char *> argv{tool.data(), batch.data(), databaseText.data(), sqlText.data(), nullptr};
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, "sqlite3", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    if (spawned != 0) {
        close(pipeEnds[0]);
        throw std::runtime_error("could not start sqlite3");
    }
    std::string output;
    std::array<char, 4096> buffer;
    for (ssize_t got; (got = read(pipeEnds[0], buffer.data(), buffer.size())) > 0;)
        output.append(buffer.data(), static_cast<std::size_t>(got));
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("sqlite3 failed on: " + sql);
    if (!output.empty() && output.back() == '\n')
        output.pop_back();
    return output;
}

} // namespace corvane::test
