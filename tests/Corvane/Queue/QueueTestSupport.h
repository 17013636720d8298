#pragma once

// What the queue tests of the application check with the system's own tools (sha256sum, the sqlite3
// command), a wait for a settled queue, and an upload left paused in a database by an earlier run.

#include "Corvane/Queue/QueueModel.h"
#include "SQLiteStore/SQLiteStateStore.h"
#include "TransferCore/PathText.h"
#include "TransferCore/StoredDate.h"
#include "tests/support/CommandOutput.h"

#include <QTest>

#include <algorithm>
#include <filesystem>
#include <span>
#include <string>

namespace corvane::test {

inline std::string sha256(const std::filesystem::path &path)
{
    const std::string line = runCommand({"sha256sum", path.string()}).standardOutput;
    return line.substr(0, line.find(' '));
}

// What the sqlite3 command prints for `query` on the database file.
inline std::string sqlite(const std::filesystem::path &database, const std::string &query)
{
    return runCommand({"sqlite3", database.string(), query}).standardOutput;
}

// Waits, with the event loop running, until `queue` has rows and every one of them has finished; whether it
// came to that within the patience.
inline bool queueSettled(const QueueModel &queue, int patienceMs = 60'000)
{
    return QTest::qWaitFor(
        [&] {
            return !queue.rows().empty() && std::ranges::all_of(queue.rows(), [](const QueueRow &row) {
                return isTerminal(row.state);
            });
        },
        patienceMs);
}

// A paused one-item copy of `source` to `target`, with its one paused item, as a restore leaves it: an
// upload to `server`, or with none a copy on this computer.
inline TransferJob savedCopy(const std::filesystem::path &database, const std::optional<Endpoint> &server,
                             const std::string &source, const std::string &target)
{
    std::filesystem::create_directories(database.parent_path());
    SQLiteStateStore store(database);
    TransferJob job;
    job.id = Uuid::random();
    if (server)
        job.destination = corvane::Place::onServer(*server, std::nullopt);
    job.sourceRoots = {source};
    job.destinationRoot = PathText::folderOf(target);
    job.conflictPolicy = ConflictPolicy::replace;
    job.state = TransferState::paused;
    job.createdAt = currentDate();
    store.saveJob(job);
    TransferItem item;
    item.id = Uuid::random();
    item.jobID = job.id;
    item.sourcePath = source;
    item.targetPath = target;
    item.state = TransferState::paused;
    store.saveItems(std::span(&item, 1));
    return job;
}

// A paused upload of `source` to `target` on `endpoint`, with its one paused item, as a restore leaves it.
inline TransferJob savedUpload(const std::filesystem::path &database, const Endpoint &endpoint,
                               const std::string &source, const std::string &target)
{
    return savedCopy(database, endpoint, source, target);
}

} // namespace corvane::test
