/*
 * Keeps transfer jobs, their items, operation intents and sync baselines in SQLite, with one
 * connection used under mutex_ and a second, for reading intents, under readMutex_. Writes of
 * jobs, items and intents, apart from chunked items and deletions, become closures on a pending
 * list; whoever next commits under mutex_ runs the whole list in one transaction. An ordinary call
 * waits for its own write and rethrows its failure, while a deferred call returns at once and
 * leaves the commit to a later call or the background thread. Loads on the first connection commit
 * the list beforehand, so they see earlier deferred writes. Where both locks are held, mutex_ is
 * taken before pendingMutex_.
 */
#include "SQLiteStore/SQLiteStateStore.h"

#include "SQLiteStore/SchemaMigration.h"
#include "SQLiteStore/StoredValues.h"
#include "TransferCore/IgnoredFailure.h"

#include <unordered_map>

namespace corvane {

namespace {

// One text per kind of record, passed for its id and enum columns whichever of them is at fault;
// the JSON columns pass their column name instead.
constexpr std::string_view undecodableJob = "a stored job could not be decoded";
constexpr std::string_view undecodableItem = "a stored item could not be decoded";
constexpr std::string_view undecodableIntent = "a stored intent could not be decoded";

// "'completed', 'failed', 'cancelled'": the final states by case name, for the jobs queries. Built from our
// own names only, never from a caller's text.
std::string finalStateList()
{
    // Walking the enum's cases keeps the SQL in step with isTerminal: loadJobs and
    // loadFinishedJobs use the same list with NOT IN and IN, so a job falls in exactly one of the
    // two answers.
    std::string list;
    for (const TransferState state : allCases<TransferState>()) {
        if (!isTerminal(state))
            continue;
        // The separator goes before each name but the first, so the list never starts or ends with
        // a comma, which would break the IN (...) around it.
        if (!list.empty())
            list += ", ";
        list += "'" + std::string(toString(state)) + "'";
    }
    return list;
}

// A record stored as JSON text in a column that may be NULL.
template <class Record> SQLiteValue optionalJsonText(const std::optional<Record> &record)
{
    // An absent record becomes SQL NULL, not the JSON text "null"; optionalJsonColumn relies on
    // that to give back an empty optional.
    if (!record)
        return SQLiteValue();
    return SQLiteValue(stored::jsonText(Json(*record)));
}

// The inverse of optionalJsonText: NULL gives an empty optional, while text that is present has to
// decode as a Record.
template <class Record> std::optional<Record> optionalJsonColumn(const Row &row, std::string_view column)
{
    const auto text = row.optionalText(column);
    if (!text)
        return std::nullopt;
    return stored::jsonColumn<Record>(*text, column);
}

// Rebuilds a job from its flat row. The columns that describe the two ends are gathered in a
// StoredJobSides, the same form saveJob takes apart, and only then placed into the job.
TransferJob decodeJob(const Row &row)
{
    TransferJob job;
    job.id = stored::uuidColumn(row, "id", undecodableJob);
    StoredJobSides sides;
    sides.direction = stored::enumColumn<TransferDirection>(row, "direction", undecodableJob);
    sides.endpoint.transferProtocol = stored::enumColumn<TransferProtocol>(row, "protocol", undecodableJob);
    job.conflictPolicy = stored::enumColumn<ConflictPolicy>(row, "conflict_policy", undecodableJob);
    job.operation = stored::enumColumn<TransferOperation>(row, "operation", undecodableJob);
    job.state = stored::enumColumn<TransferState>(row, "state", undecodableJob);
    sides.endpoint.host = row.text("host");
    sides.endpoint.port = row.integer("port");
    job.sourceRoots = stored::jsonColumn<std::vector<std::string>>(row.text("source_roots"), "source_roots");
    job.destinationRoot = row.text("destination_root");
    sides.isRemote = row.integer("remote") != 0;
    sides.sourceIsLocal = row.integer("source_local") != 0;
    sides.profileID = stored::optionalUuidColumn(row, "profile_id");
    // Has to follow the last assignment to sides: direction, endpoint, the two flags and the
    // profile are handed to the job together here, and a field set later would not reach it.
    sides.placeInto(job);
    // Creation times are kept in whole seconds, so jobs made within one second compare equal; the
    // load queries add rowid as a tie-break for that reason.
    job.createdAt = dateFromWholeSecondsSince1970(row.integer("created_at"));
    return job;
}

// Rebuilds an item from its row. The nullable columns (partial_path, snapshot, total_bytes,
// listed, detail) come back as empty optionals, and the detail column becomes waitingReason.
TransferItem decodeItem(const Row &row)
{
    TransferItem item;
    item.id = stored::uuidColumn(row, "id", undecodableItem);
    item.jobID = stored::uuidColumn(row, "job_id", undecodableItem);
    item.sourcePath = row.text("source_path");
    item.targetPath = row.text("target_path");
    item.partialPath = row.optionalText("partial_path");
    item.snapshot = optionalJsonColumn<SourceSnapshot>(row, "snapshot");
    item.state = stored::enumColumn<TransferState>(row, "state", undecodableItem);
    item.verifiedOffset = row.integer("verified_offset");
    item.verificationLevel =
        stored::enumColumn<VerificationLevel>(row, "verification_level", undecodableItem);
    item.totalBytes = row.optionalInt("total_bytes");
    item.listed = optionalJsonColumn<ListedAttributes>(row, "listed");
    item.waitingReason = row.optionalText("detail");
    return item;
}

// Where an intent's paths live, stored beside its mutation; none in a row written without it.
std::optional<Location> locationBesideMutation(const Json &mutation)
{
    // The JSON layer's DecodingError is turned into a StoreError, so a malformed location reaches
    // the caller as the store's own kind of failure.
    try {
        return storedLocation(mutation);
    } catch (const DecodingError &error) {
        throw StoreError(error.what());
    }
}

// The mutation column serves two fields: its JSON is parsed once, then read for the mutation
// itself and for the location that runSaveIntent may have put beside it.
OperationIntent decodeIntent(const Row &row)
{
    OperationIntent intent;
    intent.id = stored::uuidColumn(row, "id", undecodableIntent);
    const Json mutation = stored::jsonValue(row.text("mutation"));
    intent.mutation = stored::decodedJson<OperationIntent::Mutation>(mutation, "mutation");
    intent.location = locationBesideMutation(mutation);
    intent.expected = optionalJsonColumn<SourceSnapshot>(row, "expected");
    intent.replacing = optionalJsonColumn<SourceSnapshot>(row, "replacing");
    intent.state = stored::enumColumn<OperationIntent::State>(row, "state", undecodableIntent);
    return intent;
}

// Reads one side of a baseline row; the caller names the a_ or the b_ columns. Size and time may
// each be NULL on their own.
TwoWaySync::Snapshot readSnapshotColumns(const Row &row, std::string_view size, std::string_view mtime)
{
    return {row.optionalInt(size), stored::optionalInstantColumn(row, mtime)};
}

} // namespace

SQLiteStateStore::SQLiteStateStore(const std::filesystem::path &path,
                                   const std::optional<std::filesystem::path> &backupDirectory,
                                   std::chrono::milliseconds deferredCommitDelay)
    : connection_(path), readConnection_(path), deferredCommitDelay_(deferredCommitDelay)
{
    // The schema is brought up to date before the committer thread exists, so no background write
    // can meet the old tables, and a migration that throws leaves no thread behind.
    migrateSchema(connection_, path, backupDirectory);
    deferredCommitter_ = std::jthread([this](std::stop_token stop) { commitDeferredWhenDue(stop); });
}

// Stop, join, then commit: the committer leaves without committing when asked to stop, so deferred
// writes still on the list are stored here, once no other thread of the store can be using the
// connection.
SQLiteStateStore::~SQLiteStateStore()
{
    deferredCommitter_.request_stop();
    if (deferredCommitter_.joinable())
        deferredCommitter_.join();
    commitDeferred();
}

// Only queues the write and returns its ticket; nothing touches the database here. The optional
// intent names the intent and the state the write will give it, which loadIntents needs to judge
// writes it cannot yet see in the rows.
std::uint64_t SQLiteStateStore::enqueue(std::function<void()> write, bool deferred,
                                        std::optional<std::pair<Uuid, OperationIntent::State>> intent)
{
    std::uint64_t ticket = 0;
    bool first = false;
    {
        // The ticket is drawn and the write appended under one lock, so the list is in ticket
        // order. commitPendingLocked depends on that when it takes the last entry's ticket as the
        // highest.
        const std::lock_guard guard(pendingMutex_);
        ticket = nextTicket_++;
        first = pending_.empty();
        pending_.push_back({ticket, std::move(write), deferred, std::move(intent)});
    }
    // The committer waits only for the list to stop being empty. A write that joins a list already waiting
    // is committed with it, by the committer or by an ordinary write, so it does not wake the committer: a
    // wake-up per write had it take the pending list's lock from the runs several times a file.
    if (deferred && first)
        pendingChanged_.notify_all();
    return ticket;
}

// Queues the write, then waits for mutex_. A thread that held the lock meanwhile may have
// committed this write along with its own; otherwise this call commits the whole list, other
// callers' writes included. Many threads saving at once thus share transactions.
void SQLiteStateStore::writeNow(std::function<void()> write,
                                std::optional<std::pair<Uuid, OperationIntent::State>> intent)
{
    const std::uint64_t ticket = enqueue(std::move(write), false, std::move(intent));
    const std::lock_guard guard(mutex_);
    if (committedThrough_ < ticket)
        commitPendingLocked();
    // A commit by another thread cannot throw to this caller, so failures are left under the
    // ticket and picked up here. Having no entry means the write was stored.
    const auto failed = failures_.find(ticket);
    if (failed == failures_.end())
        return;
    const std::exception_ptr failure = failed->second;
    // Each ticket has one waiting caller, so the entry is removed once read; the exception is
    // copied out first because erasing destroys the entry.
    failures_.erase(failed);
    std::rethrow_exception(failure);
}

// The caller must hold mutex_, which covers the connection, committedThrough_ and failures_. A
// failed write does not throw from here: it is logged or recorded by ticket, so one caller's bad
// write does not surface in another's call.
void SQLiteStateStore::commitPendingLocked()
{
    std::vector<PendingWrite> batch;
    {
        const std::lock_guard guard(pendingMutex_);
        // The list is emptied and its intents copied to committing_ under one lock, so a reader
        // finds a write's intent in one of the two lists at every moment until the commit is over.
        // Writes queued from now on belong to the next batch.
        batch.swap(pending_);
        for (const PendingWrite &pending : batch)
            if (pending.intent)
                committing_.push_back({pending.ticket, nullptr, pending.deferred, pending.intent});
    }
    if (batch.empty())
        return;
    const auto committed = [this] {
        const std::lock_guard guard(pendingMutex_);
        committing_.clear();
    };
    try {
        connection_.inImmediateTransaction([&] {
            for (const PendingWrite &pending : batch)
                pending.write();
        });
    } catch (...) {
        // Nothing of the batch was stored: each write again on its own, for its own outcome.
        for (const PendingWrite &pending : batch) {
            // Each write gets its own transaction. With tickets 5, 6 and 7 and only 6 failing, 5
            // and 7 are stored on this second pass and 6 alone has a failure recorded.
            try {
                // A batch of one has already had a transaction to itself, so running it again
                // would gain nothing: the bare throw passes the first failure on to the handler
                // below.
                if (batch.size() == 1)
                    throw;
                connection_.inImmediateTransaction([&] { pending.write(); });
            } catch (...) {
                // A deferred write's caller has long returned and nobody will ask for its ticket,
                // so its failure is logged; an entry in failures_ would never be removed.
                if (pending.deferred)
                    logCurrentFailure("SQLiteStateStore", "a deferred write could not be stored");
                else
                    failures_.emplace(pending.ticket, std::current_exception());
            }
        }
    }
    // Cleared only after the transactions have ended. Earlier, a reader could miss the intent in
    // both lists while its row still held the old state.
    committed();
    // Says that the writes up to this ticket have been run, not that they succeeded. After a batch
    // of 5, 6 and 7, the caller waiting with 6 sees 7 here, skips the commit and only looks for
    // its failure.
    committedThrough_ = batch.back().ticket;
}

void SQLiteStateStore::commitDeferred() noexcept
{
    // Runs on the committer thread and in the destructor, where an escaping exception would end
    // the process; whatever the commit itself throws is logged instead.
    try {
        const std::lock_guard guard(mutex_);
        commitPendingLocked();
    } catch (...) {
        logCurrentFailure("SQLiteStateStore", "the deferred writes could not be stored");
    }
}

// The committer thread's loop: sleep until something is pending, allow the delay, then commit what
// is left. A stop request ends it during either wait, leaving pending writes to the destructor.
void SQLiteStateStore::commitDeferredWhenDue(std::stop_token stop)
{
    std::unique_lock lock(pendingMutex_);
    while (pendingChanged_.wait(lock, stop, [&] { return !pending_.empty(); })) {
        // Ride along with a commit that comes anyway if one does within the delay.
        if (pendingChanged_.wait_for(lock, stop, deferredCommitDelay_, [] { return false; }) ||
            stop.stop_requested())
            return;
        // An ordinary write or a load has committed the list during the delay, so there is nothing
        // to do but wait for the next one.
        if (pending_.empty())
            continue;
        // Released because the commit takes mutex_ and then pendingMutex_ itself; keeping it would
        // lock the same mutex twice and reverse the order the other callers use.
        lock.unlock();
        commitDeferred();
        lock.lock();
    }
}

// Inserts the job or, if its id is already stored, changes only its conflict policy and state;
// paths, endpoint, creation time and the rest stay as first saved. The closure holds its own copy
// of the job.
void SQLiteStateStore::saveJob(const TransferJob &job)
{
    writeNow([this, job] {
        const std::string sourceRoots = stored::jsonText(Json(job.sourceRoots));
        const StoredJobSides sides = StoredJobSides::of(job);
        connection_.run(
            "INSERT INTO jobs (id, direction, host, port, protocol, source_roots, destination_root,\n"
            "operation, conflict_policy, state, created_at, remote, source_local, profile_id)\n"
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)\n"
            "ON CONFLICT(id) DO UPDATE SET\n"
            "conflict_policy = excluded.conflict_policy,\n"
            "state = excluded.state",
            {stored::uuid(job.id), stored::name(sides.direction), sides.endpoint.host, sides.endpoint.port,
             stored::name(sides.endpoint.transferProtocol), sourceRoots, job.destinationRoot,
             stored::name(job.operation), stored::name(job.conflictPolicy), stored::name(job.state),
             stored::instant(job.createdAt), SQLiteValue::flag(sides.isRemote),
             SQLiteValue::flag(sides.sourceIsLocal), stored::uuid(sides.profileID)});
    });
}

void SQLiteStateStore::updateJobState(const Uuid &id, TransferState state)
{
    writeNow([this, id, state] {
        connection_.run("UPDATE jobs SET state = ? WHERE id = ?", {stored::name(state), stored::uuid(id)});
    });
}

// Unfinished jobs, oldest first. The pending list is committed under the same lock as the query,
// so a state change deferred or saved earlier is reflected.
std::vector<TransferJob> SQLiteStateStore::loadJobs()
{
    const std::lock_guard guard(mutex_);
    commitPendingLocked();
    return stored::decodedRows(connection_.query("SELECT * FROM jobs WHERE state NOT IN (" +
                                                 finalStateList() + ") ORDER BY created_at, rowid"),
                               decodeJob);
}

std::vector<TransferJob> SQLiteStateStore::loadFinishedJobs()
{
    const std::lock_guard guard(mutex_);
    commitPendingLocked();
    return stored::decodedRows(connection_.query("SELECT * FROM jobs WHERE state IN (" + finalStateList() +
                                                 ") ORDER BY created_at, rowid"),
                               decodeJob);
}

// Removes final jobs created strictly before the date, so one created in that very second stays.
// Confirmed and not performed intents go too, whatever their age. Returns the number of jobs only.
int SQLiteStateStore::purgeFinished(Date before)
{
    const std::lock_guard guard(mutex_);
    commitPendingLocked();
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
    // VACUUM cannot run inside a transaction, so it follows the commit. It rewrites the whole file
    // and is skipped when no job was removed, even if intents were.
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
    commitPendingLocked();
    connection_.execute("VACUUM");
}

// Has to run inside a transaction, under mutex_. For an item already stored, job_id and
// source_path keep their first values. The detail column is not written at all, so a stored
// waiting reason is left as it is.
void SQLiteStateStore::runSaveItems(std::span<const TransferItem> items)
{
    for (const TransferItem &item : items)
        connection_.run("INSERT INTO items (id, job_id, source_path, target_path, partial_path, snapshot,\n"
                        "state, verified_offset, verification_level, total_bytes, listed)\n"
                        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)\n"
                        "ON CONFLICT(id) DO UPDATE SET\n"
                        "target_path = excluded.target_path,\n"
                        "partial_path = excluded.partial_path,\n"
                        "snapshot = excluded.snapshot,\n"
                        "state = excluded.state,\n"
                        "verified_offset = excluded.verified_offset,\n"
                        "verification_level = excluded.verification_level,\n"
                        "total_bytes = excluded.total_bytes,\n"
                        "listed = excluded.listed",
                        {stored::uuid(item.id), stored::uuid(item.jobID), item.sourcePath, item.targetPath,
                         item.partialPath, optionalJsonText(item.snapshot), stored::name(item.state),
                         item.verifiedOffset, stored::name(item.verificationLevel), item.totalBytes,
                         optionalJsonText(item.listed)});
}

void SQLiteStateStore::saveItems(std::span<const TransferItem> items)
{
    // writeNow returns only once the write has run, whoever commits it: the caller's items outlive it.
    writeNow([this, items] { runSaveItems(items); });
}

// Stores a list too long to hold at once, as one transaction: chunks are pulled until next gives
// an empty one. Both callbacks run with mutex_ held and the transaction open, so written reports
// rows that are not yet committed.
void SQLiteStateStore::saveItemChunks(const ItemChunks &next, const ChunkWritten &written)
{
    // Not a pending write: a batch that fails runs each write again on its own, and a list given in chunks
    // cannot be given twice.
    const std::lock_guard guard(mutex_);
    // Earlier pending writes go first, so an older queued state of an item cannot overwrite the
    // one saved here.
    commitPendingLocked();
    connection_.inImmediateTransaction([&] {
        for (std::vector<TransferItem> chunk = next(); !chunk.empty(); chunk = next()) {
            runSaveItems(chunk);
            written(chunk);
        }
    });
}

void SQLiteStateStore::saveItemsDeferred(std::span<const TransferItem> items)
{
    // The closure owns copies, since it may run well after this call has returned and the caller's
    // span has gone.
    enqueue([this, copies = std::vector<TransferItem>(items.begin(), items.end())] { runSaveItems(copies); },
            true);
}

namespace {

// The write of an item's progress, to run inside a commit.
std::function<void()> progressWrite(SQLiteConnection &connection, const Uuid &id, TransferState state,
                                    std::int64_t verifiedOffset, VerificationLevel verificationLevel)
{
    // The connection is held by reference and the values by copy: the closure may run later and on
    // another thread, but only within a commit of the store that owns the connection. An id
    // without a row changes nothing and is no error.
    return [&connection, id, state, verifiedOffset, verificationLevel] {
        connection.run(
            "UPDATE items SET state = ?, verified_offset = ?, verification_level = ? WHERE id = ?",
            {stored::name(state), verifiedOffset, stored::name(verificationLevel), stored::uuid(id)});
    };
}

std::function<void()> stateWrite(SQLiteConnection &connection, const Uuid &id, TransferState state)
{
    return [&connection, id, state] {
        connection.run("UPDATE items SET state = ? WHERE id = ?", {stored::name(state), stored::uuid(id)});
    };
}

} // namespace

void SQLiteStateStore::updateItemProgress(const Uuid &id, TransferState state, std::int64_t verifiedOffset,
                                          VerificationLevel verificationLevel)
{
    writeNow(progressWrite(connection_, id, state, verifiedOffset, verificationLevel));
}

void SQLiteStateStore::updateItemProgressDeferred(const Uuid &id, TransferState state,
                                                  std::int64_t verifiedOffset,
                                                  VerificationLevel verificationLevel)
{
    enqueue(progressWrite(connection_, id, state, verifiedOffset, verificationLevel), true);
}

void SQLiteStateStore::updateItemState(const Uuid &id, TransferState state)
{
    writeNow(stateWrite(connection_, id, state));
}

void SQLiteStateStore::updateItemWaitingForUser(const Uuid &id, TransferState state,
                                                const std::string &detail)
{
    // The only write here that fills detail, which decodeItem reads back as waitingReason. State
    // and reason change in one statement, so neither is seen without the other.
    writeNow([this, id, state, detail] {
        connection_.run("UPDATE items SET state = ?, detail = ? WHERE id = ?",
                        {stored::name(state), detail, stored::uuid(id)});
    });
}

void SQLiteStateStore::updateItemStateDeferred(const Uuid &id, TransferState state)
{
    enqueue(stateWrite(connection_, id, state), true);
}

std::vector<TransferItem> SQLiteStateStore::loadItems(const Uuid &jobID)
{
    const std::lock_guard guard(mutex_);
    commitPendingLocked();
    // A job may hold a hundred thousand items: each row is decoded as it is read.
    std::vector<TransferItem> items;
    // Rowid order is the order in which items were first saved; a later save of the same id
    // updates its row in place and does not move it.
    connection_.forEachRow("SELECT * FROM items WHERE job_id = ? ORDER BY rowid", {stored::uuid(jobID)},
                           [&items](const Row &row) { items.push_back(decodeItem(row)); });
    return items;
}

// Loads the named items of one job. Rows come back in rowid order, not in the order of itemIDs; an
// id that is unknown or belongs to another job is left out, and a repeated id gives one row.
std::vector<TransferItem> SQLiteStateStore::loadItemPage(const Uuid &jobID, std::span<const Uuid> itemIDs)
{
    std::vector<TransferItem> items;
    if (itemIDs.empty())
        return items;
    // The ids find their rows through the primary key; the "+" keeps the planner from walking every item of
    // the job through items_by_job instead, once for each page of a long job.
    std::string sql = "SELECT * FROM items WHERE +job_id = ? AND id IN (?";
    std::vector<SQLiteValue> values{stored::uuid(jobID)};
    values.reserve(itemIDs.size() + 1);
    for (const Uuid &id : itemIDs)
        values.push_back(stored::uuid(id));
    // The text already holds one placeholder for the first id, so the loop adds one fewer than
    // there are ids: three ids give "?, ?, ?", and with the job's id four values are bound.
    for (std::size_t more = 1; more < itemIDs.size(); ++more)
        sql += ", ?";
    sql += ") ORDER BY rowid";
    const std::lock_guard guard(mutex_);
    commitPendingLocked();
    connection_.forEachRow(sql, values, [&items](const Row &row) { items.push_back(decodeItem(row)); });
    return items;
}

// Saving a known intent again changes only its state: mutation, location, expected and replacing
// stay as first written. The location has no column of its own and travels inside the mutation's
// JSON, where decodeIntent finds it.
void SQLiteStateStore::runSaveIntent(const OperationIntent &intent)
{
    const std::string mutation = stored::jsonText(
        intent.location ? locatedMutation(intent.mutation, *intent.location) : Json(intent.mutation));
    connection_.run("INSERT INTO intents (id, mutation, expected, replacing, state) VALUES (?, ?, ?, ?, ?)\n"
                    "ON CONFLICT(id) DO UPDATE SET state = excluded.state",
                    {stored::uuid(intent.id), mutation, optionalJsonText(intent.expected),
                     optionalJsonText(intent.replacing), stored::name(intent.state)});
}

void SQLiteStateStore::saveIntent(const OperationIntent &intent)
{
    // The id and state go along with the write so that loadIntents can take this intent out of an
    // answer before the row itself has changed.
    writeNow([this, intent] { runSaveIntent(intent); }, std::pair(intent.id, intent.state));
}

void SQLiteStateStore::saveIntents(std::span<const OperationIntent> intents)
{
    // Until this returns, a reader may see the intents as the committed rows hold them, as it may for any
    // ordinary write still being committed.
    writeNow([this, intents = std::vector(intents.begin(), intents.end())] {
        for (const OperationIntent &intent : intents)
            runSaveIntent(intent);
    });
}

void SQLiteStateStore::saveIntentDeferred(const OperationIntent &intent)
{
    enqueue([this, intent] { runSaveIntent(intent); }, true, std::pair(intent.id, intent.state));
}

// The SQL condition and the predicate must name the same states: the first picks from committed
// rows, the second judges writes still pending. A state added to one only would make answers
// depend on when a commit happens.
std::vector<OperationIntent> SQLiteStateStore::openIntents()
{
    return loadIntents("state IN ('planned', 'inFlight')", [](OperationIntent::State state) {
        return state == OperationIntent::State::planned || state == OperationIntent::State::inFlight;
    });
}

std::vector<OperationIntent> SQLiteStateStore::unresolvedIntents()
{
    return loadIntents("state = 'unresolved'", [](OperationIntent::State state) {
        return state == OperationIntent::State::unresolved;
    });
}

std::vector<OperationIntent> SQLiteStateStore::openAndUnresolvedIntents()
{
    return openAndUnresolvedIntentsHolding({});
}

std::vector<OperationIntent> SQLiteStateStore::openAndUnresolvedIntentsHolding(const std::string &fragment)
{
    // The open ones first, then the unresolved, each in the order they were first saved.
    return loadIntents(
        "state IN ('planned', 'inFlight', 'unresolved')",
        [](OperationIntent::State state) {
            // The same three states as in the condition. In the order clause the comparison yields
            // 0 or 1, which is what places the unresolved intents after the open ones.
            return state == OperationIntent::State::planned || state == OperationIntent::State::inFlight ||
                   state == OperationIntent::State::unresolved;
        },
        "state = 'unresolved', rowid", fragment);
}

std::vector<OperationIntent>
SQLiteStateStore::loadIntents(const std::string &condition,
                              const std::function<bool(OperationIntent::State)> &wanted,
                              const std::string &order, const std::string &fragment)
{
    // A fragment is JSON text as it is (hex digits and hyphens): the rows whose mutation lacks it are not
    // decoded.
    const std::string sql = "SELECT * FROM intents WHERE " + condition +
                            (fragment.empty() ? "" : " AND instr(mutation, ?1) > 0") + " ORDER BY " + order;
    // Bound as the first parameter, which the text names as ?1; without a fragment the text has no
    // parameter and the list stays empty.
    std::vector<SQLiteValue> values;
    if (!fragment.empty())
        values.emplace_back(fragment);
    // A deferred write not yet committed that would add an intent to the answer is committed first (its
    // caller has moved on, so the answer must hold it). An ordinary write still being committed belongs to a
    // call that has not returned: the answer may be read before it. A write of either kind that takes an
    // intent out of the answer (an open one confirmed, say) need not wait: its intent is left out of the
    // committed rows.
    std::unordered_map<Uuid, OperationIntent::State> latest;
    bool commitFirst = false;
    {
        const std::lock_guard pendingGuard(pendingMutex_);
        for (const auto *writes : {&committing_, &pending_}) // the older first
            for (const PendingWrite &pending : *writes)
                if (pending.intent) {
                    // Tested for every write, not just an intent's last one: a deferred "planned"
                    // followed by a "confirmed" still causes a commit, which costs time but gives
                    // the same answer.
                    commitFirst = commitFirst || (pending.deferred && wanted(pending.intent->second));
                    // Older writes are visited first, so a later one for the same intent replaces
                    // its state and the map ends with the newest.
                    latest.insert_or_assign(pending.intent->first, pending.intent->second);
                }
    }
    // Taking mutex_ also waits out a batch that another thread is committing, so a deferred write
    // found in committing_ has been run by the time of the query.
    if (commitFirst) {
        const std::lock_guard guard(mutex_);
        commitPendingLocked();
        return stored::decodedRows(connection_.query(sql, values), decodeIntent);
    }
    // The usual path uses the second connection under its own lock, so reading intents does not
    // wait for a long write holding mutex_.
    std::vector<OperationIntent> intents;
    {
        const std::lock_guard guard(readMutex_);
        intents = stored::decodedRows(readConnection_.query(sql, values), decodeIntent);
    }
    // A row read as inFlight whose newest queued state is confirmed is dropped. An intent whose
    // queued state is still wanted stays, with the state its committed row holds.
    std::erase_if(intents, [&](const OperationIntent &intent) {
        const auto written = latest.find(intent.id);
        return written != latest.end() && !wanted(written->second);
    });
    return intents;
}

// Rows are stored in the order of the pair's key, which may be the reverse of the caller's left
// and right; the final swap turns them to the caller's view. A pair with no rows gives an empty
// baseline.
TwoWaySync::Baseline SQLiteStateStore::loadBaseline(const SyncPair &pair)
{
    const std::lock_guard guard(mutex_);
    commitPendingLocked();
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
    commitPendingLocked();
    // Deleting and inserting in one transaction replaces the baseline as a whole: paths no longer
    // in it disappear, a failure midway keeps the previous one, and an empty baseline simply
    // clears the pair.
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
    commitPendingLocked();
    // instr counts from 1 and gives 0 for no match. In the key "P\x1F/a\x1EQ\x1F/b", profile P
    // matches at position 1 and Q through the leading \x1E; an id that merely occurs within a path
    // matches neither test.
    connection_.run("DELETE FROM sync_baselines WHERE instr(pair, ?) = 1 OR instr(pair, ?) > 0",
                    {side, "\x1E" + side});
}

} // namespace corvane
