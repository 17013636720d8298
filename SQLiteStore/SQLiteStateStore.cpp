#include "SQLiteStore/SQLiteStateStore.h"

#include "SQLiteStore/SchemaMigration.h"
#include "SQLiteStore/StoredValues.h"

namespace corvane {

namespace {

constexpr std::string_view undecodableJob = "a stored job could not be decoded";
constexpr std::string_view undecodableItem = "a stored item could not be decoded";
constexpr std::string_view undecodableIntent = "a stored intent could not be decoded";

// "'completed', 'failed', 'cancelled'": the final states by case name, for the jobs queries. Built from our
// own names only, never from a caller's text.
std::string finalStateList()
{
    std::string list;
    for (const TransferState state : allCases<TransferState>()) {
        if (!isTerminal(state))
            continue;
        if (!list.empty())
            list += ", ";
        list += "'" + std::string(toString(state)) + "'";
    }
    return list;
}

SQLiteValue snapshotText(const std::optional<SourceSnapshot> &snapshot)
{
    if (!snapshot)
        return SQLiteValue();
    return SQLiteValue(stored::jsonText(Json(*snapshot)));
}

std::optional<SourceSnapshot> snapshotColumn(const Row &row, std::string_view column)
{
    const auto text = row.optionalText(column);
    if (!text)
        return std::nullopt;
    return stored::jsonColumn<SourceSnapshot>(*text, column);
}

TransferJob decodeJob(const Row &row)
{
    TransferJob job;
    job.id = stored::uuidColumn(row, "id", undecodableJob);
    job.direction = stored::enumColumn<TransferDirection>(row, "direction", undecodableJob);
    job.endpoint.transferProtocol = stored::enumColumn<TransferProtocol>(row, "protocol", undecodableJob);
    job.conflictPolicy = stored::enumColumn<ConflictPolicy>(row, "conflict_policy", undecodableJob);
    job.operation = stored::enumColumn<TransferOperation>(row, "operation", undecodableJob);
    job.state = stored::enumColumn<TransferState>(row, "state", undecodableJob);
    job.endpoint.host = row.text("host");
    job.endpoint.port = row.integer("port");
    job.sourceRoots = stored::jsonColumn<std::vector<std::string>>(row.text("source_roots"), "source_roots");
    job.destinationRoot = row.text("destination_root");
    job.isRemote = row.integer("remote") != 0;
    job.sourceIsLocal = row.integer("source_local") != 0;
    job.createdAt = dateFromWholeSecondsSince1970(row.integer("created_at"));
    return job;
}

TransferItem decodeItem(const Row &row)
{
    TransferItem item;
    item.id = stored::uuidColumn(row, "id", undecodableItem);
    item.jobID = stored::uuidColumn(row, "job_id", undecodableItem);
    item.sourcePath = row.text("source_path");
    item.targetPath = row.text("target_path");
    item.partialPath = row.optionalText("partial_path");
    item.snapshot = snapshotColumn(row, "snapshot");
    item.state = stored::enumColumn<TransferState>(row, "state", undecodableItem);
    item.verifiedOffset = row.integer("verified_offset");
    item.verificationLevel =
        stored::enumColumn<VerificationLevel>(row, "verification_level", undecodableItem);
    item.totalBytes = row.optionalInt("total_bytes");
    return item;
}

// Where an intent's paths live, stored beside its mutation; none in a row written without it.
std::optional<Location> locationBesideMutation(const Json &mutation)
{
    try {
        return storedLocation(mutation);
    } catch (const DecodingError &error) {
        throw StoreError(error.what());
    }
}

OperationIntent decodeIntent(const Row &row)
{
    OperationIntent intent;
    intent.id = stored::uuidColumn(row, "id", undecodableIntent);
    const Json mutation = stored::jsonValue(row.text("mutation"));
    intent.mutation = stored::decodedJson<OperationIntent::Mutation>(mutation, "mutation");
    intent.location = locationBesideMutation(mutation);
    intent.expected = snapshotColumn(row, "expected");
    intent.replacing = snapshotColumn(row, "replacing");
    intent.state = stored::enumColumn<OperationIntent::State>(row, "state", undecodableIntent);
    return intent;
}

TwoWaySync::Snapshot readSnapshotColumns(const Row &row, std::string_view size, std::string_view mtime)
{
    return {row.optionalInt(size), stored::optionalInstantColumn(row, mtime)};
}

} // namespace

SQLiteStateStore::SQLiteStateStore(const std::filesystem::path &path,
                                   const std::optional<std::filesystem::path> &backupDirectory)
    : connection_(path)
{
    migrateSchema(connection_, path, backupDirectory);
}

void SQLiteStateStore::saveJob(const TransferJob &job)
{
    const std::lock_guard guard(mutex_);
    const std::string sourceRoots = stored::jsonText(Json(job.sourceRoots));
    connection_.run("INSERT INTO jobs (id, direction, host, port, protocol, source_roots, destination_root,\n"
                    "operation, conflict_policy, state, created_at, remote, source_local)\n"
                    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)\n"
                    "ON CONFLICT(id) DO UPDATE SET\n"
                    "conflict_policy = excluded.conflict_policy,\n"
                    "state = excluded.state",
                    {stored::uuid(job.id), stored::name(job.direction), job.endpoint.host, job.endpoint.port,
                     stored::name(job.endpoint.transferProtocol), sourceRoots, job.destinationRoot,
                     stored::name(job.operation), stored::name(job.conflictPolicy), stored::name(job.state),
                     stored::instant(job.createdAt), SQLiteValue::flag(job.isRemote),
                     SQLiteValue::flag(job.sourceIsLocal)});
}

void SQLiteStateStore::updateJobState(const Uuid &id, TransferState state)
{
    const std::lock_guard guard(mutex_);
    connection_.run("UPDATE jobs SET state = ? WHERE id = ?", {stored::name(state), stored::uuid(id)});
}

std::vector<TransferJob> SQLiteStateStore::loadJobs()
{
    const std::lock_guard guard(mutex_);
    return stored::decodedRows(connection_.query("SELECT * FROM jobs WHERE state NOT IN (" +
                                                 finalStateList() + ") ORDER BY created_at, rowid"),
                               decodeJob);
}

int SQLiteStateStore::purgeFinished(Date before)
{
    const std::lock_guard guard(mutex_);
    const SQLiteValue cutOff = stored::instant(before);
    const int removed = connection_.inImmediateTransaction([&] {
        // One row back per job the statement removes; their items go with them through the foreign key.
        const auto count =
            static_cast<int>(connection_
                                 .query("DELETE FROM jobs WHERE state IN (" + finalStateList() +
                                            ") AND created_at < ? RETURNING id",
                                        {cutOff})
                                 .size());
        connection_.run("DELETE FROM intents WHERE state IN ('confirmed', 'notPerformed')");
        return count;
    });
    if (removed > 0) {
        try {
            connection_.execute("VACUUM");
        } catch (const StoreError &) {
            // Compacting is best effort: the purge itself is committed.
        }
    }
    return removed;
}

void SQLiteStateStore::vacuum()
{
    const std::lock_guard guard(mutex_);
    connection_.execute("VACUUM");
}

void SQLiteStateStore::saveItems(std::span<const TransferItem> items)
{
    const std::lock_guard guard(mutex_);
    connection_.inImmediateTransaction([&] {
        for (const TransferItem &item : items)
            connection_.run(
                "INSERT INTO items (id, job_id, source_path, target_path, partial_path, snapshot,\n"
                "state, verified_offset, verification_level, total_bytes)\n"
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)\n"
                "ON CONFLICT(id) DO UPDATE SET\n"
                "target_path = excluded.target_path,\n"
                "partial_path = excluded.partial_path,\n"
                "snapshot = excluded.snapshot,\n"
                "state = excluded.state,\n"
                "verified_offset = excluded.verified_offset,\n"
                "verification_level = excluded.verification_level,\n"
                "total_bytes = excluded.total_bytes",
                {stored::uuid(item.id), stored::uuid(item.jobID), item.sourcePath, item.targetPath,
                 item.partialPath, snapshotText(item.snapshot), stored::name(item.state), item.verifiedOffset,
                 stored::name(item.verificationLevel), item.totalBytes});
    });
}

void SQLiteStateStore::updateItemProgress(const Uuid &id, TransferState state, std::int64_t verifiedOffset,
                                          VerificationLevel verificationLevel)
{
    const std::lock_guard guard(mutex_);
    connection_.run("UPDATE items SET state = ?, verified_offset = ?, verification_level = ? WHERE id = ?",
                    {stored::name(state), verifiedOffset, stored::name(verificationLevel), stored::uuid(id)});
}

void SQLiteStateStore::updateItemState(const Uuid &id, TransferState state)
{
    const std::lock_guard guard(mutex_);
    connection_.run("UPDATE items SET state = ? WHERE id = ?", {stored::name(state), stored::uuid(id)});
}

std::vector<TransferItem> SQLiteStateStore::loadItems(const Uuid &jobID)
{
    const std::lock_guard guard(mutex_);
    return stored::decodedRows(
        connection_.query("SELECT * FROM items WHERE job_id = ? ORDER BY rowid", {stored::uuid(jobID)}),
        decodeItem);
}

void SQLiteStateStore::saveIntent(const OperationIntent &intent)
{
    const std::lock_guard guard(mutex_);
    const std::string mutation = stored::jsonText(
        intent.location ? locatedMutation(intent.mutation, *intent.location) : Json(intent.mutation));
    connection_.run("INSERT INTO intents (id, mutation, expected, replacing, state) VALUES (?, ?, ?, ?, ?)\n"
                    "ON CONFLICT(id) DO UPDATE SET state = excluded.state",
                    {stored::uuid(intent.id), mutation, snapshotText(intent.expected),
                     snapshotText(intent.replacing), stored::name(intent.state)});
}

std::vector<OperationIntent> SQLiteStateStore::openIntents()
{
    return loadIntents("state IN ('planned', 'inFlight')");
}

std::vector<OperationIntent> SQLiteStateStore::unresolvedIntents()
{
    return loadIntents("state = 'unresolved'");
}

std::vector<OperationIntent> SQLiteStateStore::loadIntents(const std::string &condition)
{
    const std::lock_guard guard(mutex_);
    return stored::decodedRows(
        connection_.query("SELECT * FROM intents WHERE " + condition + " ORDER BY rowid"), decodeIntent);
}

TwoWaySync::Baseline SQLiteStateStore::loadBaseline(const SyncPair &pair)
{
    const std::lock_guard guard(mutex_);
    TwoWaySync::Baseline baseline;
    for (const Row &row : connection_.query("SELECT * FROM sync_baselines WHERE pair = ?", {pair.key}))
        baseline.insert_or_assign(row.text("path"),
                                  TwoWaySync::BaselineEntry{readSnapshotColumns(row, "a_size", "a_mtime"),
                                                            readSnapshotColumns(row, "b_size", "b_mtime")});
    return TwoWaySync::swappedBaseline(std::move(baseline), pair.isSwapped);
}

void SQLiteStateStore::saveBaseline(const TwoWaySync::Baseline &baseline, const SyncPair &pair)
{
    const TwoWaySync::Baseline inKeyOrder = TwoWaySync::swappedBaseline(baseline, pair.isSwapped);
    const std::lock_guard guard(mutex_);
    connection_.inImmediateTransaction([&] {
        connection_.run("DELETE FROM sync_baselines WHERE pair = ?", {pair.key});
        for (const auto &[path, entry] : inKeyOrder)
            connection_.run("INSERT INTO sync_baselines (pair, path, a_size, a_mtime, b_size, b_mtime) "
                            "VALUES (?, ?, ?, ?, ?, ?)",
                            {pair.key, path, entry.left.size, stored::instant(entry.left.modifiedAt),
                             entry.right.size, stored::instant(entry.right.modifiedAt)});
    });
}

void SQLiteStateStore::deleteProfileBaselines(const Uuid &profileID)
{
    // A pair key is "<side>\x1E<side>", each side "<endpoint>\x1F<path>": the profile's side either opens the
    // key or follows the separator. Identifier text holds neither control character.
    const std::string side = profileID.toString() + "\x1F";
    const std::lock_guard guard(mutex_);
    connection_.run("DELETE FROM sync_baselines WHERE instr(pair, ?) = 1 OR instr(pair, ?) > 0",
                    {side, "\x1E" + side});
}

} // namespace corvane
