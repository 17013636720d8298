/*
 * Judges what a finished run left behind, reading the store, the event log and the folders on
 * disk. Faults of the whole store come first, then each planned item is compared with its stored
 * state, its source history and its target. While the items of a job are checked they build the
 * set of names its target folder may hold, and a scan of the folder then reports the rest.
 * Findings are gathered as text in one result, so a first failure does not hide later ones.
 */
#include "tests/soak/SoakChecks.h"

#include "LocalFS/LocalFileService.h"
#include "SQLiteStore/SQLiteStateStore.h"
#include "TransferCore/Execution/TransferExecutor.h"

#include <sqlite3.h>

#include <fstream>
#include <iterator>

namespace corvane::soak {
namespace {

std::string shortName(const std::string &name)
{
    return name.size() > 40 ? name.substr(0, 37) + "..." : name;
}

// Returns "ok" for a sound database. Several complaints are run together into one string, and a
// statement that cannot be prepared leaves it empty; neither equals "ok", so the caller reports
// both.
std::string integrityCheck(const std::filesystem::path &database)
{
    sqlite3 *connection = nullptr;
    std::string answer = "could not open the database";
    if (sqlite3_open_v2(database.c_str(), &connection, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *statement = nullptr;
        answer.clear();
        if (sqlite3_prepare_v2(connection, "PRAGMA integrity_check", -1, &statement, nullptr) == SQLITE_OK)
            while (sqlite3_step(statement) == SQLITE_ROW)
                answer += reinterpret_cast<const char *>(sqlite3_column_text(statement, 0));
        sqlite3_finalize(statement);
    }
    sqlite3_close(connection);
    return answer;
}

std::vector<std::string> doubles(const std::filesystem::path &events)
{
    std::vector<std::string> found;
    std::ifstream in(events);
    for (std::string line; std::getline(in, line);)
        if (line.starts_with("DOUBLE "))
            found.push_back(line.substr(7));
    return found;
}

// needsAttention is left out: such a job can still be retried, so its items keep their own states.
bool isFinal(TransferState state)
{
    return state == TransferState::completed || state == TransferState::failed ||
           state == TransferState::cancelled;
}

class ItemCheck {
public:
    ItemCheck(const CheckInput &input, CheckResult &result) : input_(input), result_(result) {}

    // Takes the stored item by value, because its state may be replaced for the check. The source
    // history must have an entry for the planned item, as at() throws without one.
    void check(const PlannedJob &job, const JobDisk &disk, TransferItem stored, const PlannedItem &planned,
               std::set<std::string> &allowed, const TransferExecutor &executor, TransferState jobState)
    {
        // A finished job runs nothing again: an item it never ran (a job cancelled before it) ends as the job
        // did, as the queue shows it after a launch.
        if (isFinal(jobState) && !isFinal(stored.state))
            stored.state = jobState;
        const std::string what = job.route.name() + " " + shortName(planned.name) + ": ";
        const SourceHistory &history = input_.sources.at(planned.id);
        const std::filesystem::path target = disk.destination / planned.name;
        const std::filesystem::path source = disk.source / planned.name;
        ++result_.states[std::string(toString(stored.state))];
        allowed.insert(planned.name);

        const auto targetHash = contentHash(target);
        const bool whole = targetHash && history.versions.contains(*targetHash);
        // Holds for any state, cancelled and failed too: bytes may stand under the final name only
        // if they match a whole version of the source. A half-written file or a mix of two
        // versions fails.
        if (std::filesystem::exists(target) && !whole)
            fail(what + "its final name holds bytes that were never its source's");
        if (stored.state == TransferState::completed && !whole)
            fail(what + "completed, but its target is missing or not its source");
        // A move may have removed its source only if the target is whole. An item whose source the
        // soak removed itself is exempt, since nothing may be left of it through no doing of the
        // queue.
        if (job.operation == TransferOperation::move && !history.removedBySoak && !whole) {
            const auto sourceHash = contentHash(source);
            if (!sourceHash || !history.versions.contains(*sourceHash))
                fail(what + "a move lost both its source and its target");
        }
        const bool settledUnfinished =
            stored.state == TransferState::failed || stored.state == TransferState::needsAttention;
        if (settledUnfinished && stored.waitingReason.value_or("").empty())
            fail(what + std::string(toString(stored.state)) + " with no reason given");
        if (!settledUnfinished && stored.state != TransferState::completed &&
            stored.state != TransferState::cancelled)
            fail(what + "left " + std::string(toString(stored.state)) + " after every job settled");
        // An unfinished item may leave its partial file for a later try. A completed or cancelled
        // one gets no such allowance, so the folder scan reports a partial file of it.
        if (stored.state != TransferState::completed && stored.state != TransferState::cancelled)
            allowed.insert(std::filesystem::path(executor.partialPath(stored)).filename().string());
    }

    void fail(const std::string &failure) { result_.failures.push_back(failure); }

private:
    const CheckInput &input_;
    CheckResult &result_;
};

} // namespace

// Reads the whole file into memory. An empty file has a hash, while one that cannot be opened
// gives none. The values of std::hash are only sure to agree within one run of a program, so they
// must not be stored and compared later.
std::optional<std::size_t> contentHash(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return std::hash<std::string>()(bytes);
}

CheckResult checkEverything(const CheckInput &input)
{
    CheckResult result;
    ItemCheck items(input, result);
    const std::string integrity = integrityCheck(input.database);
    if (integrity != "ok")
        items.fail("PRAGMA integrity_check says: " + integrity);
    for (const std::string &item : doubles(input.events))
        items.fail("item " + item + " finished twice in one process");

    auto store = std::make_shared<SQLiteStateStore>(input.database);
    const auto disk = std::make_shared<LocalFileService>();
    // Serves only to work out the names of partial files. Both ends are this machine, because even
    // the servers' target folders are reached here through the local disk.
    const TransferExecutor executor =
        TransferExecutor::overServices(disk, disk, {Location::thisMachine(), Location::thisMachine()}, store);
    if (!store->openIntents().empty())
        items.fail(std::to_string(store->openIntents().size()) +
                   " intents still open after the queues closed");
    std::map<Uuid, TransferState> jobStates;
    for (const TransferJob &job : store->loadFinishedJobs())
        jobStates[job.id] = job.state;
    for (std::size_t index = 0; index < input.plan->jobs.size(); ++index) {
        const PlannedJob &job = input.plan->jobs[index];
        std::map<Uuid, TransferItem> stored;
        for (TransferItem &item : store->loadItems(job.id))
            stored.emplace(item.id, std::move(item));
        std::set<std::string> allowed;
        for (const PlannedItem &planned : job.items) {
            const auto found = stored.find(planned.id);
            if (found == stored.end()) {
                items.fail(job.route.name() + " " + shortName(planned.name) + ": not in the store");
                continue;
            }
            // A job not among the finished ones is passed as queued, which is not final, so its
            // items are judged by their own stored states.
            items.check(job, input.disks[index], found->second, planned, allowed, executor,
                        jobStates.contains(job.id) ? jobStates.at(job.id) : TransferState::queued);
        }
        // Finds extra items, which the loop over the planned ones cannot see: three planned and
        // four stored is a failure.
        if (stored.size() != job.items.size())
            items.fail(job.route.name() + ": the store holds " + std::to_string(stored.size()) +
                       " items of a job of " + std::to_string(job.items.size()));
        // With the error code a target folder that cannot be opened gives an empty scan instead of
        // an exception.
        std::error_code missing;
        for (const auto &entry : std::filesystem::directory_iterator(input.disks[index].destination, missing))
            if (!allowed.contains(entry.path().filename().string()))
                items.fail(job.route.name() + ": " + shortName(entry.path().filename().string()) +
                           " left in the target folder, which no unfinished item knows");
    }
    return result;
}

} // namespace corvane::soak
