/*
 * Exercises the SQLite store from both ends: values go in through the store and are checked with
 * SQL from the command line helper, or rows are planted with SQL and read back through the store.
 * The helper sees only what has been committed, so it can tell a deferred write that is still
 * waiting from one that is in the file. The store's own reads also account for the waiting ones.
 * The fixture's store has a commit delay of one hour, and tests of the timed commit open a second
 * store on the same file. Jobs must be saved before the items that name them, because an item of
 * an unknown job is refused.
 */
#include <gtest/gtest.h>

#include "SQLiteStore/SQLiteStateStore.h"
#include "SQLiteStore/SchemaScripts.h"
#include "SQLiteStore/StoreError.h"
#include "tests/SQLiteStore/SqliteCli.h"
#include "tests/SQLiteStore/StoreTestFile.h"
#include "tests/support/CaughtError.h"
#include "tests/support/Eventually.h"

#include <chrono>
#include <thread>

namespace corvane {
namespace {

using test::dateAt;

// The text of the StoreError `call` throws, or "no error".
template <class Call> std::string errorText(Call &&call)
{
    // Only a StoreError becomes text here. The words "no error" let a test compare the outcome of
    // a call that should succeed in the same way as a failing one.
    const auto error = test::caught<StoreError>(call);
    return error ? error->description() : "no error";
}

// Each test gets a new fixture object, and with it its own file member and its own open store. The
// helpers build values only; nothing reaches the file until a test saves it.
class SQLiteStateStoreTest : public ::testing::Test {
protected:
    // Builds a download, from a server to this machine, with a new identifier on each call. The
    // second source root holds a space and the source has no profile, so a test that needs a
    // profile must set one.
    TransferJob job(TransferState state, Date createdAt) const
    {
        // The values are matched to the members by position, so a member added or moved in
        // TransferJob changes what these mean.
        return TransferJob{
            Uuid::random(),
            Place::onServer(Endpoint{"files.example", 22, TransferProtocol::scp}, std::nullopt),
            Place::thisMachine(),
            {"/srv/a", "/srv/b c"},
            "/home/me/in",
            TransferOperation::move,
            ConflictPolicy::replaceIfNewer,
            state,
            createdAt};
    }

    // Builds a queued item with nothing transferred yet. Whether the job exists is not checked
    // here: tests pass a random job identifier on purpose to get an item the store must refuse.
    TransferItem item(const Uuid &jobID, std::string source) const
    {
        return TransferItem{Uuid::random(),
                            jobID,
                            std::move(source),
                            "/home/me/in/x",
                            std::nullopt,
                            std::nullopt,
                            TransferState::queued,
                            0,
                            VerificationLevel::unverified,
                            std::nullopt,
                            std::nullopt};
    }

    // Gives the printed result of the SQL, with columns separated by "|" and NULL printed as
    // nothing. Queries that must show a NULL wrap the column in quote() or test it with IS NULL.
    std::string cli(const std::string &sql) const { return test::sqliteCli(file.path, sql); }

    // Must stay declared above the store: members are initialised in the order of their
    // declaration, and the store is opened with this path.
    test::StoreTestFile file;
    // Deferred writes wait for the next commit: the store never commits them on its own within a test.
    SQLiteStateStore store{file.path, std::nullopt, std::chrono::hours(1)};
    // A whole second, 1,700,000,000 after 1970, given in microseconds. Dates that the store cuts
    // to seconds therefore come back equal to it, and tests add microseconds when they want a
    // fraction to be lost.
    Date noon = dateAt(1'700'000'000'000'000);
};

// SELECT * also pins the order of the columns in the table: operation, remote, source_local and
// profile_id come after created_at. A migration that adds a column to jobs changes the expected
// text.
TEST_F(SQLiteStateStoreTest, AJobIsStoredInItsColumnsAndReadBack)
{
    // The added 0.9 seconds must not reach the column: created_at holds 1700000000, not the
    // rounded 1700000001.
    TransferJob saved = job(TransferState::paused, noon + std::chrono::microseconds(900'000));
    saved.source.profileID = Uuid::random();
    store.saveJob(saved);
    EXPECT_EQ(
        cli("SELECT * FROM jobs"),
        saved.id.toString() +
            "|download|files.example|22|scp|[\"/srv/a\",\"/srv/b c\"]|/home/me/in|replaceIfNewer|paused|"
            "1700000000|move|1|0|" +
            saved.source.profileID->toString());
    const std::vector<TransferJob> loaded = store.loadJobs();
    ASSERT_EQ(loaded.size(), 1u);
    // Apart from the fraction of the creation date, the job must come back equal in all that its
    // comparison covers, the profile of the source included.
    TransferJob expected = saved;
    expected.createdAt = noon;
    EXPECT_EQ(loaded.front(), expected);
}

// A job row as the columns keep its sides (direction, host, port, protocol, remote, source_local,
// profile_id), and the places it reads back as. A row the application writes is written again the same from
// its places.
struct StoredSidesCase {
    // Becomes the last part of the test's name, so it must be unique among the cases and made of
    // letters, digits or underscores.
    std::string name;
    // SQL literals, pasted unchanged into the INSERT. There must be seven, in the order of the
    // column list in the test.
    std::string columns;
    Place source;
    Place destination;
    // False for a row whose places are right but whose columns are not the ones the store would
    // choose for them. The test then skips the comparison of columns and still compares the
    // places.
    bool writtenAgainTheSame = true;
};

// The same identifier stands as text in the rows below. The two must agree, or the places expected
// with a profile no longer match.
const Uuid savedServer = *Uuid::parse("0E984725-C51C-4BF4-9960-E1C80E27ABA0");
const Endpoint filesExample{"files.example", 2222, TransferProtocol::ftpsExplicit};

class SQLiteStoredSidesTest : public SQLiteStateStoreTest,
                              public testing::WithParamInterface<StoredSidesCase> {};

// Goes round once: a planted row is read as places, the places are saved, and the result is
// compared both as columns and as places. State 'paused' matters, since loadJobs leaves finished
// jobs out.
TEST_P(SQLiteStoredSidesTest, OldRowsReadAsPlacesAndAreWrittenAgainInTheSameColumns)
{
    const StoredSidesCase &row = GetParam();
    // One list serves the INSERT and both SELECTs, so the text before and after has the same
    // columns in the same order.
    const std::string sides = "direction, host, port, protocol, remote, source_local, profile_id";
    cli("INSERT INTO jobs (id, source_roots, destination_root, operation, conflict_policy, state, "
        "created_at, " +
        sides +
        ") VALUES ('8C7E7C54-0A4B-4D7B-9E0C-2B8D4E6F1A3C', '[\"/a\"]', '/in', 'copy', 'ask', 'paused', 0, " +
        row.columns + ")");
    // Read back instead of taken from the case, because the command line prints values without
    // quotes and with its own separator.
    const std::string stored = cli("SELECT " + sides + " FROM jobs");
    const std::vector<TransferJob> loaded = store.loadJobs();
    // Stops the test here when the row is missing, since front() of an empty vector is undefined.
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded.front().source, row.source);
    EXPECT_EQ(loaded.front().destination, row.destination);

    // The row has to go first: saving a job whose identifier is already stored changes only its
    // policy and state, so the old side columns would stay and the comparison would prove nothing.
    cli("DELETE FROM jobs");
    store.saveJob(loaded.front());
    if (row.writtenAgainTheSame) {
        EXPECT_EQ(cli("SELECT " + sides + " FROM jobs"), stored);
    }
    ASSERT_EQ(store.loadJobs().size(), 1u);
    EXPECT_EQ(store.loadJobs().front(), loaded.front());
}

// The cases cover how the flags decide the places. With remote 0 both sides are this machine,
// whatever direction and host say. With remote 1, 'download' puts the server at the source, and
// 'upload' puts it at the destination; there source_local tells whether the source is this machine
// (1) or another server (0).
INSTANTIATE_TEST_SUITE_P(
    Rows, SQLiteStoredSidesTest,
    testing::Values(
        StoredSidesCase{"copyOnThisComputer", "'download', 'localhost', 22, 'sftp', 0, 1, NULL",
                        Place::thisMachine(), Place::thisMachine()},
        // Rows of this computer alone once carried other endpoints and directions: still no server.
        StoredSidesCase{"thisComputerUnderAnotherName", "'upload', 'h', 22, 'sftp', 0, 1, NULL",
                        Place::thisMachine(), Place::thisMachine(), false},
        StoredSidesCase{"download",
                        "'download', 'files.example', 2222, 'ftpsExplicit', 1, 0, "
                        "'0E984725-C51C-4BF4-9960-E1C80E27ABA0'",
                        Place::onServer(filesExample, savedServer), Place::thisMachine()},
        StoredSidesCase{"downloadFromBeforeProfilesWereKept",
                        "'download', 'files.example', 2222, 'ftpsExplicit', 1, 0, NULL",
                        Place::onServer(filesExample, std::nullopt), Place::thisMachine()},
        StoredSidesCase{"upload",
                        "'upload', 'files.example', 2222, 'ftpsExplicit', 1, 1, "
                        "'0E984725-C51C-4BF4-9960-E1C80E27ABA0'",
                        Place::thisMachine(), Place::onServer(filesExample, savedServer)},
        // Between two servers only the destination's is kept; the source is a server of no known address.
        StoredSidesCase{"betweenTwoServers",
                        "'upload', 'files.example', 2222, 'ftpsExplicit', 1, 0, "
                        "'0E984725-C51C-4BF4-9960-E1C80E27ABA0'",
                        Place::onServer(StoredJobSides::unknownServer, std::nullopt),
                        Place::onServer(filesExample, savedServer)}),
    [](const auto &info) { return info.param.name; });

// The negative date tells the two ways of rounding apart: -1.5 seconds becomes -1 toward zero,
// where rounding down would give -2. The positive one, 1.9, becomes 1 and not 2.
TEST_F(SQLiteStateStoreTest, InstantsDropTheirFractionTowardZero)
{
    TransferJob early = job(TransferState::queued, dateAt(1'900'000));
    TransferJob before1970 = job(TransferState::queued, dateAt(-1'500'000));
    store.saveJob(early);
    store.saveJob(before1970);
    // The inner query puts the rows in the order they were saved before group_concat joins them
    // into one line.
    EXPECT_EQ(cli("SELECT group_concat(created_at, ' ') FROM (SELECT created_at FROM jobs ORDER BY rowid)"),
              "1 -1");
}

// Two orders are checked at once. Seven jobs share one creation date, so only the order of saving
// can separate them, and the eighth is saved last but is an hour older, so it must come first.
TEST_F(SQLiteStateStoreTest, LoadingSkipsFinishedJobsOldestFirstThenInSavingOrderAndHistoryHasOnlyThose)
{
    std::vector<TransferJob> jobs;
    // Finished and unfinished states alternate, so a list that merely cut off one end would not
    // pass. Cancelling counts as unfinished, cancelled as finished.
    for (const TransferState state : {TransferState::needsAttention, TransferState::completed,
                                      TransferState::cancelling, TransferState::failed, TransferState::paused,
                                      TransferState::cancelled, TransferState::waitingForNetwork})
        jobs.push_back(job(state, noon));
    jobs.push_back(job(TransferState::queued, noon - std::chrono::hours(1)));
    for (const TransferJob &each : jobs)
        store.saveJob(each);
    std::vector<TransferState> states;
    for (const TransferJob &loaded : store.loadJobs())
        states.push_back(loaded.state);
    EXPECT_EQ(states, (std::vector<TransferState>{TransferState::queued, TransferState::needsAttention,
                                                  TransferState::cancelling, TransferState::paused,
                                                  TransferState::waitingForNetwork}));
    // The same vector is used again, so the states of the first list must go before the finished
    // ones are collected.
    states.clear();
    for (const TransferJob &loaded : store.loadFinishedJobs())
        states.push_back(loaded.state);
    EXPECT_EQ(states, (std::vector<TransferState>{TransferState::completed, TransferState::failed,
                                                  TransferState::cancelled}));
}

// What a job moves, and where to, is settled by its first save. Later saves of the same identifier
// change the conflict policy and the state and drop the other differences without an error.
TEST_F(SQLiteStateStoreTest, SavingAJobAgainChangesOnlyPolicyAndState)
{
    TransferJob saved = job(TransferState::queued, noon);
    store.saveJob(saved);
    saved.destinationRoot = "/elsewhere";
    saved.sourceRoots = {"/other"};
    saved.conflictPolicy = ConflictPolicy::keepBoth;
    saved.state = TransferState::transferring;
    store.saveJob(saved);
    EXPECT_EQ(cli("SELECT source_roots, destination_root, conflict_policy, state FROM jobs"),
              "[\"/srv/a\",\"/srv/b c\"]|/home/me/in|keepBoth|transferring");
    store.updateJobState(saved.id, TransferState::paused);
    // A state for an unknown job is ignored: the call neither throws nor adds a row, as the single
    // "paused" in the next query shows.
    store.updateJobState(Uuid::random(), TransferState::failed);
    EXPECT_EQ(cli("SELECT state FROM jobs"), "paused");
}

// One good job is stored beside the bad row, and the load must still fail as a whole instead of
// returning the good one alone. Each UPDATE makes the value that failed before valid and breaks
// another, so the steps depend on their order.
TEST_F(SQLiteStateStoreTest, UndecodableJobRowsFailTheWholeLoad)
{
    store.saveJob(job(TransferState::queued, noon));
    cli("INSERT INTO jobs (id, direction, host, port, protocol, source_roots, destination_root, "
        "conflict_policy, "
        "state, created_at) VALUES ('8C7E7C54-0A4B-4D7B-9E0C-2B8D4E6F1A3C', 'upload', 'h', 22, 'sftp', '[]', "
        "'/', "
        "'ask', 'sleeping', 0)");
    EXPECT_EQ(errorText([&] { store.loadJobs(); }), "a stored job could not be decoded");
    // The state is valid now and the identifier is not. SQL has to do this, as the store's own
    // calls take a Uuid and a TransferState.
    cli("UPDATE jobs SET state = 'queued', id = 'not-an-id' WHERE state = 'sleeping'");
    EXPECT_EQ(errorText([&] { store.loadJobs(); }), "a stored job could not be decoded");
    // Valid JSON of the wrong shape, an object where a list is expected. From here on only the
    // type of the error is checked, not its text.
    cli("UPDATE jobs SET id = '8C7E7C54-0A4B-4D7B-9E0C-2B8D4E6F1A3C', source_roots = '{}' WHERE id = "
        "'not-an-id'");
    EXPECT_THROW(store.loadJobs(), StoreError);
    // JSON that breaks off in the middle of the list.
    cli("UPDATE jobs SET source_roots = '[\"/a\",' WHERE id = '8C7E7C54-0A4B-4D7B-9E0C-2B8D4E6F1A3C'");
    EXPECT_THROW(store.loadJobs(), StoreError);
}

// Source roots are kept as JSON, which is UTF-8 text, so a path with other bytes cannot be stored
// faithfully. Saving refuses it and leaves no row behind; reading such a value back fails too,
// with another message.
TEST_F(SQLiteStateStoreTest, TextThatIsNoUtf8IsRefusedBothWays)
{
    TransferJob broken = job(TransferState::queued, noon);
    broken.sourceRoots = {"/srv/\xff"};
    EXPECT_EQ(errorText([&] { store.saveJob(broken); }), "could not encode a stored value");
    EXPECT_EQ(cli("SELECT count(*) FROM jobs"), "0");

    store.saveJob(job(TransferState::queued, noon));
    // Casting a blob is the way to get the byte FF, which never occurs in UTF-8, into a text
    // column past the check that saving makes.
    cli("UPDATE jobs SET source_roots = CAST(X'5B22FF225D' AS TEXT)");
    EXPECT_EQ(errorText([&] { store.loadJobs(); }), "could not read a stored value");
}

// A list of items is one unit: the bad one stands in the middle, at index 2, so two good ones come
// before it and must be undone with it.
TEST_F(SQLiteStateStoreTest, ItemsAreSavedAllOrNone)
{
    const TransferJob saved = job(TransferState::queued, noon);
    store.saveJob(saved);
    std::vector<TransferItem> items;
    for (int index = 0; index < 5; ++index)
        items.push_back(item(index == 2 ? Uuid::random() : saved.id, "/srv/a/" + std::to_string(index)));
    const auto error = test::caught<StoreError>([&] { store.saveItems(items); });
    ASSERT_TRUE(error);
    // 19 is SQLITE_CONSTRAINT, raised here because the item names a job that is not in the table.
    EXPECT_EQ(error->sqliteCode(), 19);
    EXPECT_EQ(cli("SELECT count(*) FROM items"), "0");
    // With a known job the same list goes in, identifiers unchanged, so the failed attempt left
    // nothing behind to collide with.
    items[2].jobID = saved.id;
    store.saveItems(items);
    EXPECT_EQ(store.loadItems(saved.id), items);
    // A job without items, or an unknown one, gives an empty list and no error.
    EXPECT_EQ(store.loadItems(Uuid::random()), std::vector<TransferItem>{});
}

// The order of the identifiers asked for does not matter: items 4, 1 and 3 are asked for and come
// back as 1, 3, 4. Identifiers of another job or of no item are left out silently, so the answer
// can be shorter than the request.
TEST_F(SQLiteStateStoreTest, APageOfItemsComesInSavingOrderWithOnlyTheJobsItemsAndTheLatestWrites)
{
    const TransferJob saved = job(TransferState::queued, noon);
    const TransferJob other = job(TransferState::queued, noon);
    store.saveJob(saved);
    store.saveJob(other);
    std::vector<TransferItem> items;
    for (int index = 0; index < 6; ++index)
        items.push_back(item(saved.id, "/srv/a/" + std::to_string(index)));
    store.saveItems(items);
    const TransferItem elsewhere = item(other.id, "/srv/b/0");
    store.saveItems(std::vector{elsewhere});
    // A deferred write still waiting for its commit is read too.
    store.updateItemStateDeferred(items[4].id, TransferState::completed);
    items[4].state = TransferState::completed;

    // Asked out of order, with an id of another job and one never stored.
    const std::vector<Uuid> asked{items[4].id, elsewhere.id, items[1].id, Uuid::random(), items[3].id};
    EXPECT_EQ(store.loadItemPage(saved.id, asked), (std::vector{items[1], items[3], items[4]}));
    // Asking for no identifiers gives no items; it does not mean the whole job.
    EXPECT_EQ(store.loadItemPage(saved.id, {}), std::vector<TransferItem>{});
    EXPECT_EQ(store.loadItemPage(other.id, asked), std::vector{elsewhere});
}

// Saving an item again must not move it to another job or give it another source, while the paths,
// snapshot, state and progress are taken from the new value.
TEST_F(SQLiteStateStoreTest, AnItemKeepsItsJobAndSourceAndTakesTheRest)
{
    const TransferJob first = job(TransferState::queued, noon);
    // The second job is really stored, so naming it breaks no constraint and the test shows that
    // the change is ignored, not refused.
    const TransferJob second = job(TransferState::queued, noon);
    store.saveJob(first);
    store.saveJob(second);
    TransferItem saved = item(first.id, "/srv/a/1");
    store.saveItems(std::vector{saved});
    TransferItem changed = saved;
    changed.jobID = second.id;
    changed.sourcePath = "/srv/other";
    changed.targetPath = "/home/me/in/y";
    changed.partialPath = "/home/me/in/y.corvane-part-" + saved.id.toString();
    changed.snapshot = SourceSnapshot{4096, noon + std::chrono::microseconds(250'001), "d41d8cd9"};
    changed.state = TransferState::transferring;
    changed.verifiedOffset = 1024;
    changed.verificationLevel = VerificationLevel::sizeChecked;
    changed.totalBytes = 4096;
    store.saveItems(std::vector{changed});

    TransferItem expected = changed;
    expected.jobID = first.id;
    expected.sourcePath = "/srv/a/1";
    EXPECT_EQ(store.loadItems(first.id), std::vector{expected});
    // Dates inside the JSON differ from created_at in two ways: they keep their microseconds, and
    // they count seconds from the start of 2001. That is 978,307,200 later than 1970, so
    // 1,700,000,000 becomes 721,692,800. The keys are in alphabetical order.
    EXPECT_EQ(cli("SELECT snapshot FROM items"),
              "{\"checksum\":\"d41d8cd9\",\"modifiedAt\":721692800.250001,\"size\":4096}");
    // Identifiers are stored as 36 characters in upper case. SQLite compares text with regard to
    // case by default, so a row written in lower case would not be found by them.
    EXPECT_EQ(cli("SELECT job_id = upper(job_id), length(id) FROM items"), "1|36");
}

// Follows one item through three saves: with an exact date, with a date known to the minute, and
// with no listing. Unlike the source path, this part is replaced on each save, also by nothing.
TEST_F(SQLiteStateStoreTest, WhatTheListingShowedIsKeptUntilAnItemIsSavedWithoutIt)
{
    const TransferJob saved = job(TransferState::queued, noon);
    store.saveJob(saved);
    TransferItem listed = item(saved.id, "/a");
    // The permissions are written in octal here and in decimal in the JSON: 0750 is 7 × 64 + 5 × 8
    // = 488.
    listed.listed = ListedAttributes{RemoteEntry::Kind::file, 4096, noon + std::chrono::microseconds(250'001),
                                     0750, ListedAttributes::Target::absent};
    store.saveItems(std::vector{listed});
    EXPECT_EQ(store.loadItems(saved.id), std::vector{listed});
    EXPECT_EQ(cli("SELECT listed FROM items"), "{\"kind\":\"file\",\"modifiedAt\":721692800.250001,"
                                               "\"permissions\":488,\"size\":4096,\"target\":\"absent\"}");

    // A date a LIST line gave to the minute keeps its precision; an exact one is written as before.
    listed.listed->modifiedAt = noon;
    // Only now does the JSON get a modifiedPrecision key. For an exact date it is left out, so
    // reading has to take a missing key as exact.
    listed.listed->modifiedPrecision = DatePrecision::minute;
    store.saveItems(std::vector{listed});
    EXPECT_EQ(store.loadItems(saved.id), std::vector{listed});
    EXPECT_EQ(cli("SELECT listed FROM items"), "{\"kind\":\"file\",\"modifiedAt\":721692800.0,"
                                               "\"modifiedPrecision\":\"minute\",\"permissions\":488,"
                                               "\"size\":4096,\"target\":\"absent\"}");

    // A later attempt stores the item without it; so do rows written before there was a listing.
    TransferItem later = listed;
    later.listed.reset();
    store.saveItems(std::vector{later});
    // An absent listing is stored as NULL, not as an empty object or the word null.
    EXPECT_EQ(cli("SELECT listed IS NULL FROM items"), "1");
    EXPECT_EQ(store.loadItems(saved.id), std::vector{later});
}

// The two calls differ in reach: the progress update sets state, offset and verification level,
// while the state update leaves the other two at 0 and unverified. Each changes only the item it
// names.
TEST_F(SQLiteStateStoreTest, ProgressUpdatesTouchOneRow)
{
    const TransferJob saved = job(TransferState::queued, noon);
    store.saveJob(saved);
    const std::vector items{item(saved.id, "/a"), item(saved.id, "/b")};
    store.saveItems(items);
    store.updateItemProgress(items[1].id, TransferState::verifying, 77, VerificationLevel::checksumVerified);
    store.updateItemState(items[0].id, TransferState::paused);
    EXPECT_EQ(
        cli("SELECT group_concat(state || ':' || verified_offset || ':' || verification_level, ' ') FROM "
            "(SELECT * FROM items ORDER BY rowid)"),
        "paused:0:unverified verifying:77:checksumVerified");
}

// The reason is saved along with the state by one call and comes back through loadItems. The
// second item shows that an item without a reason reads as none, not as empty text.
TEST_F(SQLiteStateStoreTest, AnItemWaitingForTheUserKeepsWhyUntilItIsRead)
{
    const TransferJob saved = job(TransferState::needsAttention, noon);
    store.saveJob(saved);
    const std::vector items{item(saved.id, "/a"), item(saved.id, "/b")};
    store.saveItems(items);
    store.updateItemWaitingForUser(items[0].id, TransferState::failed, "permission was denied.");
    const std::vector<TransferItem> loaded = store.loadItems(saved.id);
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[0].state, TransferState::failed);
    EXPECT_EQ(loaded[0].waitingReason, "permission was denied.");
    EXPECT_EQ(loaded[1].waitingReason, std::nullopt);
}

TEST_F(SQLiteStateStoreTest, ATotalSizeThatIsNoIntegerReadsAsAbsent)
{
    const TransferJob saved = job(TransferState::queued, noon);
    store.saveJob(saved);
    store.saveItems(std::vector{item(saved.id, "/a")});
    // SQLite keeps text it cannot turn into a number as text, even in an integer column, so such a
    // value can stand in the table. It costs the item only its total size; the load goes on.
    cli("UPDATE items SET total_bytes = 'lots'");
    EXPECT_EQ(store.loadItems(saved.id).front().totalBytes, std::nullopt);
}

// Covers which rows a purge takes: finished jobs older than the cut-off, along with their items,
// and intents in the states that need no more attention. The running job is the oldest and stays,
// because age alone is not enough.
TEST_F(SQLiteStateStoreTest, PurgingRemovesFinishedJobsBeforeTheCutOffAndSettledIntents)
{
    // The fraction is the point. The job created at noon is 0.7 seconds before this date, but the
    // comparison works on whole seconds, 1700000000 on both sides, and not earlier means kept.
    const Date cutOff = noon + std::chrono::microseconds(700'000);
    const TransferJob old = job(TransferState::completed, noon - std::chrono::seconds(1));
    const TransferJob sameSecond = job(TransferState::completed, noon);
    const TransferJob running = job(TransferState::transferring, noon - std::chrono::hours(5));
    for (const TransferJob &each : {old, sameSecond, running})
        store.saveJob(each);
    store.saveItems(std::vector{item(old.id, "/a"), item(running.id, "/b")});
    const auto intentIn = [&](OperationIntent::State state) {
        store.saveIntent({Uuid::random(), OperationIntent::Delete{"/x"}, std::nullopt, std::nullopt, state});
    };
    // Saves one intent for each state there is, so a state added to the enum shows up in the
    // result below and needs a decision whether a purge removes it.
    for (const auto state : allCases<OperationIntent::State>())
        intentIn(state);

    // Counts jobs only: the removed intents and the removed item are not in the number.
    EXPECT_EQ(store.purgeFinished(cutOff), 1);
    EXPECT_EQ(cli("SELECT group_concat(id) FROM jobs WHERE id = '" + old.id.toString() + "'"), "");
    EXPECT_EQ(cli("SELECT count(*) FROM jobs"), "2");
    EXPECT_EQ(cli("SELECT count(*) FROM items"), "1");
    EXPECT_EQ(cli("SELECT group_concat(state, ' ') FROM (SELECT state FROM intents ORDER BY rowid)"),
              "planned inFlight unresolved");
    EXPECT_EQ(store.purgeFinished(cutOff), 0);
}

// An intent records what was about to be done, so the first save settles the mutation and both
// snapshots. Later saves under the same identifier move only the state.
TEST_F(SQLiteStateStoreTest, AnIntentIsFixedByItsFirstSaveExceptForItsState)
{
    const OperationIntent first{Uuid::random(), OperationIntent::FinalizeUpload{"/t.corvane-part-1", "/t"},
                                SourceSnapshot{10, std::nullopt, std::nullopt},
                                SourceSnapshot{5, noon, std::nullopt}, OperationIntent::State::inFlight};
    store.saveIntent(first);
    // Members without a value are left out of the JSON: a snapshot with only a size becomes
    // {"size":10}. The mutation is an object whose single key names its kind.
    EXPECT_EQ(cli("SELECT mutation, expected, replacing, state FROM intents"),
              "{\"finalizeUpload\":{\"partial\":\"/t.corvane-part-1\",\"target\":\"/t\"}}|{\"size\":10}|"
              "{\"modifiedAt\":721692800.0,\"size\":5}|inFlight");
    OperationIntent again = first;
    again.mutation = OperationIntent::Rename{"/a", "/b"};
    again.expected = std::nullopt;
    again.state = OperationIntent::State::unresolved;
    store.saveIntent(again);
    // Unresolved is not open: such an intent is given by unresolvedIntents alone.
    EXPECT_EQ(store.openIntents(), std::vector<OperationIntent>{});
    OperationIntent expected = first;
    expected.state = OperationIntent::State::unresolved;
    EXPECT_EQ(store.unresolvedIntents(), std::vector{expected});
}

// Open means planned or in flight. Changing the state of the middle intent must not send it to the
// end, so a save updates the row in place and does not write a new one.
TEST_F(SQLiteStateStoreTest, OpenIntentsComeInTheOrderOfTheirFirstSave)
{
    std::vector<OperationIntent> intents;
    for (const char *path : {"/a", "/b", "/c"})
        intents.push_back({Uuid::random(), OperationIntent::Delete{path}, std::nullopt, std::nullopt,
                           OperationIntent::State::inFlight});
    for (const OperationIntent &intent : intents)
        store.saveIntent(intent);
    intents[1].state = OperationIntent::State::planned;
    store.saveIntent(intents[1]);
    EXPECT_EQ(store.openIntents(), intents);
    EXPECT_EQ(cli("SELECT count(*) FROM intents WHERE expected IS NULL AND replacing IS NULL"), "3");
}

// The number of known keys decides. Two mutations in one object are refused, while one mutation
// beside an unknown key such as "note" is read without complaint.
TEST_F(SQLiteStateStoreTest, AStoredMutationNeedsExactlyOneCase)
{
    cli("INSERT INTO intents (id, mutation, state) VALUES ('8C7E7C54-0A4B-4D7B-9E0C-2B8D4E6F1A3C', "
        "'{\"delete\":{\"path\":\"/a\"},\"rename\":{\"from\":\"/a\",\"to\":\"/b\"}}', 'planned')");
    EXPECT_EQ(errorText([&] { store.openIntents(); }), "Invalid number of keys found, expected one.");
    cli("UPDATE intents SET mutation = '{\"delete\":{\"path\":\"/a\"},\"note\":1}'");
    ASSERT_EQ(store.openIntents().size(), 1u);
    // A state that no query asks for is never decoded, so the row simply does not appear. Once the
    // state is 'unresolved' again, the bad identifier in the same row does fail the call.
    cli("UPDATE intents SET state = 'done'");
    EXPECT_EQ(errorText([&] { store.unresolvedIntents(); }), "no error");
    cli("UPDATE intents SET state = 'unresolved', id = 'x'");
    EXPECT_EQ(errorText([&] { store.unresolvedIntents(); }), "a stored intent could not be decoded");
}

// The four deferred writes touch the same item, so their order shows in the result. Applied in
// turn they end at completed with offset 10; any other write coming last would leave another state
// or offset.
TEST_F(SQLiteStateStoreTest, DeferredWritesRideAlongWithTheNextCommitInTheirOrder)
{
    const TransferJob saved = job(TransferState::queued, noon);
    store.saveJob(saved);
    TransferItem first = item(saved.id, "/a");
    store.saveItems(std::vector{first});
    first.state = TransferState::transferring;
    // Only the first deferred write carries this path. It has to survive the three that follow,
    // which set state and progress alone.
    first.partialPath = "/home/me/in/x.part";
    store.saveItemsDeferred(std::vector{first});
    store.updateItemProgressDeferred(first.id, TransferState::transferring, 8, VerificationLevel::unverified);
    store.updateItemStateDeferred(first.id, TransferState::finalizing);
    store.updateItemProgressDeferred(first.id, TransferState::completed, 10, VerificationLevel::sizeChecked);
    EXPECT_EQ(cli("SELECT state FROM items"), "queued") << "nothing committed yet";

    // A read sees them: it commits them first.
    TransferItem expected = first;
    expected.state = TransferState::completed;
    expected.verifiedOffset = 10;
    expected.verificationLevel = VerificationLevel::sizeChecked;
    EXPECT_EQ(store.loadItems(saved.id), std::vector{expected});
    EXPECT_EQ(cli("SELECT state || ':' || verified_offset || ':' || partial_path FROM items"),
              "completed:10:/home/me/in/x.part");

    // An ordinary write commits them with itself, in one transaction.
    store.updateItemStateDeferred(first.id, TransferState::paused);
    store.updateJobState(saved.id, TransferState::paused);
    // Both states are read by one statement, so they come from the same moment in the file.
    EXPECT_EQ(cli("SELECT (SELECT state FROM items) || ' ' || (SELECT state FROM jobs)"), "paused paused");
}

// Two ways to the file without any other call: the store's own timer, and closing it. The job
// comes from the fixture's store, whose ordinary write is committed when saveJob returns.
TEST_F(SQLiteStateStoreTest, DeferredWritesAreCommittedByTheStoreAfterAWhileOrWhenItCloses)
{
    const TransferJob saved = job(TransferState::queued, noon);
    store.saveJob(saved);
    const TransferItem waiting = item(saved.id, "/a");
    // Opened with the default delay, because the fixture's store would wait an hour.
    SQLiteStateStore committing(file.path);
    committing.saveItemsDeferred(std::vector{waiting});
    // The result of the wait is not used; the query after it decides, and on a failure it shows
    // what the file really held.
    test::eventually([&] { return cli("SELECT count(*) FROM items") == "1"; }, std::chrono::seconds(20),
                     SQLiteStateStore::defaultDeferredCommitDelay);
    EXPECT_EQ(cli("SELECT count(*) FROM items"), "1");

    {
        // The inner block sets the moment of closing. The state is read right after it, so the
        // destructor has to commit what waits before it returns.
        SQLiteStateStore second(file.path);
        second.updateItemStateDeferred(waiting.id, TransferState::cancelled);
    }
    EXPECT_EQ(cli("SELECT state FROM items"), "cancelled");
}

// Only the first write of a waiting list wakes the store's committer: the ones that join the list, and the
// first after an ordinary write has committed the list, must still be committed on the store's own.
TEST_F(SQLiteStateStoreTest, DeferredWritesThatJoinAWaitingListAreCommittedWithIt)
{
    const TransferJob saved = job(TransferState::queued, noon);
    store.saveJob(saved);
    const TransferItem waiting = item(saved.id, "/a");
    SQLiteStateStore committing(file.path);
    // Waits for the expected answer but returns a fresh one, so a time-out is reported with the
    // text found instead of a bare false.
    const auto eventually = [&](const std::string &sql, const std::string &expected) {
        test::eventually([&] { return cli(sql) == expected; }, std::chrono::seconds(20),
                         SQLiteStateStore::defaultDeferredCommitDelay);
        return cli(sql);
    };

    // Three writes in a row, of which the last two find the list already waiting. Seeing
    // "transferring 8" means that all of them went in, in order.
    committing.saveItemsDeferred(std::vector{waiting});
    committing.updateItemStateDeferred(waiting.id, TransferState::preparing);
    committing.updateItemProgressDeferred(waiting.id, TransferState::transferring, 8,
                                          VerificationLevel::unverified);
    EXPECT_EQ(eventually("SELECT state || ' ' || verified_offset FROM items", "transferring 8"),
              "transferring 8");

    committing.updateItemStateDeferred(waiting.id, TransferState::finalizing);
    committing.updateJobState(saved.id, TransferState::transferring); // commits the list
    // Starts a new list after the update of the job has emptied the old one. If this write did not
    // wake the committer again, the item would stay at finalizing and the wait would run out.
    committing.updateItemStateDeferred(waiting.id, TransferState::completed);
    EXPECT_EQ(eventually("SELECT state FROM items", "completed"), "completed");
    EXPECT_EQ(cli("SELECT state FROM jobs"), "transferring");
}

// Writes that share a commit must not share a failure, whichever of the two comes first. Both
// halves use an item of an unknown job as the failing write.
TEST_F(SQLiteStateStoreTest, AFailingWriteFailsAloneInItsCommit)
{
    const TransferJob saved = job(TransferState::queued, noon);
    store.saveJob(saved);
    const TransferItem good = item(saved.id, "/good");
    const TransferItem orphan = item(Uuid::random(), "/orphan");
    // A deferred write that fails is dropped without harming the ordinary one after it ...
    store.saveItemsDeferred(std::vector{orphan});
    // Must not throw. The caller of this write has no part in the orphan saved before it, and the
    // error of a deferred write is not passed on to it.
    store.saveItems(std::vector{good});
    EXPECT_EQ(cli("SELECT source_path FROM items"), "/good");
    // ... and an ordinary write that fails gets its own error while the deferred one before it is stored.
    store.updateItemStateDeferred(good.id, TransferState::preparing);
    const auto error = test::caught<StoreError>([&] { store.saveItems(std::vector{orphan}); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->sqliteCode(), 19);
    // One row means that the orphan was stored by neither attempt, and "preparing" that the
    // deferred change was kept although the write it travelled with failed.
    EXPECT_EQ(cli("SELECT group_concat(source_path || ':' || state) FROM items"), "/good:preparing");
}

// Reading open intents treats waiting writes in two ways. One that only takes an intent out of the
// answer is applied to the answer and goes on waiting; one that makes an intent open forces a
// commit first.
TEST_F(SQLiteStateStoreTest, ADeferredConfirmationTakesAnIntentOutOfTheOpenOnesBeforeItIsCommitted)
{
    OperationIntent moving{Uuid::random(), OperationIntent::FinalizeUpload{"/t.part", "/t"}, std::nullopt,
                           std::nullopt, OperationIntent::State::inFlight};
    const OperationIntent other{Uuid::random(), OperationIntent::Delete{"/x"}, std::nullopt, std::nullopt,
                                OperationIntent::State::inFlight};
    store.saveIntent(moving);
    store.saveIntent(other);
    moving.state = OperationIntent::State::confirmed;
    store.saveIntentDeferred(moving);
    EXPECT_EQ(store.openIntents(), std::vector{other});
    EXPECT_EQ(cli("SELECT count(*) FROM intents WHERE state = 'inFlight'"), "2")
        << "left out of the answer, not committed for it";

    // A deferred write that makes an intent open is committed before the answer.
    const OperationIntent planned{Uuid::random(), OperationIntent::Delete{"/y"}, std::nullopt, std::nullopt,
                                  OperationIntent::State::planned};
    store.saveIntentDeferred(planned);
    EXPECT_EQ(store.openIntents(), (std::vector{other, planned}));
    // The commit takes the whole waiting list, so the confirmation held back until now is in the
    // file as well.
    EXPECT_EQ(cli("SELECT group_concat(state, ' ') FROM (SELECT state FROM intents ORDER BY rowid)"),
              "confirmed inFlight planned");
}

// The one-look answer holds what openIntents and unresolvedIntents give, in that order, pending writes
// accounted for as they are; narrowed to a fragment, only those of them that hold it.
TEST_F(SQLiteStateStoreTest, OpenAndUnresolvedIntentsAnswerAsTheTwoListsOneAfterTheOther)
{
    const auto intent = [](const char *path, OperationIntent::State state) {
        return OperationIntent{Uuid::random(), OperationIntent::Delete{path}, std::nullopt, std::nullopt,
                               state};
    };
    OperationIntent unresolvedFirst = intent("/u1", OperationIntent::State::unresolved);
    OperationIntent open = intent("/o1", OperationIntent::State::inFlight);
    OperationIntent confirmed = intent("/c1", OperationIntent::State::confirmed);
    OperationIntent planned = intent("/o2", OperationIntent::State::planned);
    // First saved as in flight and made unresolved below, so it keeps its place by the first save.
    // The confirmed intent is there to be missing from both lists.
    OperationIntent unresolvedLater = intent("/u2", OperationIntent::State::inFlight);
    for (const OperationIntent *each : {&unresolvedFirst, &open, &confirmed, &planned, &unresolvedLater})
        store.saveIntent(*each);
    unresolvedLater.state = OperationIntent::State::unresolved; // fixed in the first one's place
    store.saveIntent(unresolvedLater);

    // Open ones come first although an unresolved one was saved before them; within each group the
    // order of the first save holds.
    const std::vector<OperationIntent> expected{open, planned, unresolvedFirst, unresolvedLater};
    EXPECT_EQ(store.openAndUnresolvedIntents(), expected);
    std::vector<OperationIntent> twoLooks = store.openIntents();
    for (const OperationIntent &each : store.unresolvedIntents())
        twoLooks.push_back(each);
    EXPECT_EQ(twoLooks, expected);

    // A deferred confirmation leaves its intent out without a commit.
    open.state = OperationIntent::State::confirmed;
    store.saveIntentDeferred(open);
    EXPECT_EQ(store.openAndUnresolvedIntents(), (std::vector{planned, unresolvedFirst, unresolvedLater}));
    // The one row left in flight is the intent whose confirmation still waits, which shows that
    // the answer above caused no commit.
    EXPECT_EQ(cli("SELECT count(*) FROM intents WHERE state = 'inFlight'"), "1");

    // Narrowed to the intents whose paths hold a fragment, with the pending writes accounted for the same.
    EXPECT_EQ(store.openAndUnresolvedIntentsHolding("2"), (std::vector{planned, unresolvedLater}));
    // The fragment occurs in /u1, /o1 and /c1, but /c1 is confirmed and /o1 has a confirmation
    // waiting, so one is left. In the call before it, "2" is found in /o2 and /u2.
    EXPECT_EQ(store.openAndUnresolvedIntentsHolding("1"), (std::vector{unresolvedFirst}));
    EXPECT_EQ(store.openAndUnresolvedIntentsHolding("3"), std::vector<OperationIntent>{});
}

// Four threads share one store and save 25 items each, every save followed by a deferred update,
// so ordinary writes and the waiting list are used at the same time.
TEST_F(SQLiteStateStoreTest, OrdinaryWritesOfManyThreadsAreAllStored)
{
    const TransferJob saved = job(TransferState::queued, noon);
    store.saveJob(saved);
    std::vector<std::thread> writers;
    // The thread number is captured by value, since the loop changes its variable while the thread
    // runs. Numbers start 100 apart with 25 used in each range, so no two items share a path.
    for (int thread = 0; thread < 4; ++thread)
        writers.emplace_back([&, thread] {
            for (int index = 0; index < 25; ++index) {
                const TransferItem each = item(saved.id, "/" + std::to_string(thread * 100 + index));
                store.saveItems(std::vector{each});
                store.updateItemStateDeferred(each.id, TransferState::completed);
            }
        });
    for (std::thread &writer : writers)
        writer.join();
    // Counted before anything is flushed: saveItems returns only once its items are committed, so
    // all 100 rows are already there.
    EXPECT_EQ(cli("SELECT count(*) FROM items"), "100");
    // Updates made after the last ordinary write may still be waiting and would wait for an hour,
    // so they are committed by hand before they are counted.
    store.commitDeferred();
    EXPECT_EQ(cli("SELECT count(*) FROM items WHERE state = 'completed'"), "100");
}

// The columns follow the pair's key, not the caller's left and right. With the swapped flag set,
// the right side goes to the a columns and the left side to the b columns.
TEST_F(SQLiteStateStoreTest, BaselinesAreKeptInTheKeysOrder)
{
    // The literal is split because a hex escape takes all the hex digits that follow: joined, \x1E
    // and 9F1C would be read as one escape.
    const SyncPair swapped{"local\x1F/a\x1E"
                           "9F1C\x1F/b",
                           true};
    TwoWaySync::Baseline baseline{
        {"docs/x.txt", {{10, noon + std::chrono::microseconds(999'999)}, {11, std::nullopt}}},
        {"y", {{std::nullopt, dateAt(-1'500'000)}, {0, noon}}},
    };
    store.saveBaseline(baseline, swapped);
    // For docs/x.txt the caller's right side, size 11 without a date, comes first, then the left
    // with 10. For y the size 0 is kept apart from a missing one, and -1.5 seconds is cut to -1.
    EXPECT_EQ(cli("SELECT group_concat(path || ':' || quote(a_size) || ':' || quote(a_mtime) || ':' || "
                  "quote(b_size) "
                  "|| ':' || quote(b_mtime), ' ') FROM (SELECT * FROM sync_baselines ORDER BY path)"),
              "docs/x.txt:11:NULL:10:1700000000 y:0:1700000000:NULL:-1");

    // The two dates with a fraction come back as whole seconds, so the expected baseline has to
    // lose theirs as well.
    baseline["docs/x.txt"].left.modifiedAt = noon;
    baseline["y"].left.modifiedAt = dateAt(-1'000'000);
    EXPECT_EQ(store.loadBaseline(swapped), baseline);
    // The same rows read without the flag give the sides exchanged, so one stored baseline serves
    // both directions of the pair.
    EXPECT_EQ(store.loadBaseline({swapped.key, false}), TwoWaySync::swappedBaseline(baseline, true));
    EXPECT_EQ(store.loadBaseline({"another pair", false}), TwoWaySync::Baseline{});

    // A save replaces all the rows of its pair, so an empty baseline clears it.
    store.saveBaseline({}, swapped);
    EXPECT_EQ(cli("SELECT count(*) FROM sync_baselines"), "0");
}

TEST_F(SQLiteStateStoreTest, AFailedBaselineSaveKeepsThePreviousOne)
{
    // Split for the same reason as the key in the test before: b is a hex digit and would join the
    // escape.
    const SyncPair pair{"a\x1E"
                        "b",
                        false};
    store.saveBaseline({{"kept", {{1, std::nullopt}, {1, std::nullopt}}}}, pair);
    // The trigger makes one path fail inside the database, so the error comes in the middle of a
    // save and not from a check before it. RAISE(ABORT) reports a constraint failure, hence the 19
    // in the message.
    cli("CREATE TRIGGER refuse BEFORE INSERT ON sync_baselines WHEN NEW.path = 'bad' BEGIN SELECT "
        "RAISE(ABORT, "
        "'refused'); END");
    EXPECT_EQ(errorText([&] {
                  store.saveBaseline({{"bad", {}}, {"good", {}}}, pair);
              }),
              "refused (sqlite 19)");
    // A save that succeeds would have removed "kept". It is still there, and "good" is not, so
    // removal and insertion are undone together.
    EXPECT_EQ(cli("SELECT group_concat(path) FROM sync_baselines"), "kept");
}

// The pairs with a side on the moved profile go, whichever side of the key it is on; pairs of other servers
// and of this computer stay, also when a folder path happens to spell the profile's identifier.
TEST_F(SQLiteStateStoreTest, DeletingAProfilesBaselinesLeavesEveryOtherPair)
{
    const Uuid moved = Uuid::random();
    const Uuid other = Uuid::random();
    const std::string movedText = moved.toString();
    const std::string otherText = other.toString();
    const std::vector<SyncPair> going{
        SyncPair::make(movedText, "/srv/site", "local", "/home/me/site"),
        SyncPair::make("local", "/home/me/b", movedText, "/b"),
        SyncPair::make(movedText, "/x", otherText, "/y"),
        SyncPair::make(otherText, "/y", movedText, "/x"),
    };
    // The last two hold the moved profile's identifier inside a folder path, so a search for the
    // text anywhere in the key would wrongly take them.
    const std::vector<SyncPair> staying{
        SyncPair::make(otherText, "/srv/site", "local", "/home/me/site"),
        SyncPair::make("local", "/mirror/" + movedText, "local", "/home/me/" + movedText + "/z"),
        SyncPair::make(otherText, "/" + movedText, "local", "/home"),
    };
    // Both sides are equal, so the baseline reads back the same whether or not a pair is swapped,
    // and it has one path, so each pair stored is one row to count.
    const TwoWaySync::Baseline baseline{{"f", {{1, noon}, {1, noon}}}};
    for (const SyncPair &pair : going)
        store.saveBaseline(baseline, pair);
    for (const SyncPair &pair : staying)
        store.saveBaseline(baseline, pair);

    store.deleteProfileBaselines(moved);

    EXPECT_EQ(cli("SELECT count(*) FROM sync_baselines"), std::to_string(staying.size()));
    for (const SyncPair &pair : going)
        EXPECT_EQ(store.loadBaseline(pair), TwoWaySync::Baseline{}) << pair.key;
    for (const SyncPair &pair : staying)
        EXPECT_EQ(store.loadBaseline(pair), baseline) << pair.key;
}

// Uses no fixture, since that would open a store on a file of its own; here the old file has to
// exist before the store first opens it.
TEST(SQLiteStateStoreOpenTest, OpeningAnOlderFileMigratesItAfterABackup)
{
    test::TempFolder folder;
    const auto path = folder / "corvane.sqlite";
    // Builds a file at version 1 from the first migration alone. The version has to be set by
    // hand, as it tells the store which migrations are still to run.
    test::sqliteCli(path, std::string(schemaMigrations[0]) + "PRAGMA user_version = 1;");
    const auto backups = folder / "backups";
    SQLiteStateStore store(path, backups);
    EXPECT_EQ(test::sqliteCli(path, "PRAGMA user_version"), std::to_string(latestSchemaVersion));
    // The copy still says version 1, so it was taken before the file was changed. Its name carries
    // the version it was made from.
    EXPECT_EQ(test::sqliteCli(backups / "corvane.sqlite.v1.backup", "PRAGMA user_version"), "1");
}

} // namespace
} // namespace corvane
