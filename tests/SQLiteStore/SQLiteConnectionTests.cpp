/*
 * Runs SQLiteConnection against real database files to pin down how it opens them, runs scripts,
 * binds and reads values, wraps transactions, waits for locks and reuses prepared statements. The
 * connection tests share a fixture that supplies a fresh temporary folder, but open the connection
 * themselves, because some need the file prepared or its folder missing first. Results are often
 * read back by the sqlite3 tool, which sees what was committed to the file and not what the tested
 * connection believes. Expected failures go through one helper that returns the StoreError, so
 * message and SQLite code can be checked apart.
 */
#include <gtest/gtest.h>

#include "SQLiteStore/SQLiteConnection.h"
#include "SQLiteStore/StoreError.h"
#include "tests/SQLiteStore/SqliteCli.h"
#include "tests/support/CaughtError.h"
#include "tests/support/Eventually.h"
#include "tests/support/TempFolder.h"
#include "tests/support/ThreadStates.h"

namespace corvane {
namespace {

class SQLiteConnectionTest : public ::testing::Test {
protected:
    // Declared before the path, whose initializer uses it: members are initialised in the order
    // they are declared.
    test::TempFolder folder;
    std::filesystem::path path = folder / "store.sqlite";
};

// The StoreError `call` throws; a test failure (and an empty error) when it throws none.
template <class Call> StoreError storeErrorOf(Call &&call)
{
    if (auto error = test::caught<StoreError>(call))
        return *error;
    // Records the failure and carries on to the return below. FAIL would return without a value,
    // which a function returning StoreError cannot do.
    ADD_FAILURE() << "expected a StoreError";
    return StoreError("none");
}

TEST_F(SQLiteConnectionTest, OpeningInAMissingFolderFailsWithTheOpenCode)
{
    const auto missing = folder / "absent" / "store.sqlite";
    // SQLite creates a missing database file but not a missing folder, so the open fails. The last
    // check shows the connection does not create the folder either.
    const StoreError error = storeErrorOf([&] { SQLiteConnection connection(missing); });
    EXPECT_EQ(error.message(), "could not open " + missing.string());
    EXPECT_EQ(error.sqliteCode(), SQLITE_CANTOPEN);
    EXPECT_FALSE(std::filesystem::exists(folder / "absent"));
}

TEST_F(SQLiteConnectionTest, ANewFileIsEmptyAtVersionZeroInWalModeWithForeignKeys)
{
    SQLiteConnection connection(path);
    // The foreign key and synchronous settings belong to one connection, so they must be asked
    // through it. WAL mode is recorded in the file, which is why another process can confirm it.
    EXPECT_EQ(connection.intScalar("PRAGMA user_version"), 0);
    EXPECT_EQ(connection.intScalar("PRAGMA foreign_keys"), 1);
    EXPECT_EQ(connection.intScalar("PRAGMA synchronous"), 2); // FULL
    EXPECT_EQ(test::sqliteCli(path, "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(test::sqliteCli(path, "SELECT count(*) FROM sqlite_master"), "0");
}

TEST_F(SQLiteConnectionTest, AScriptKeepsWhatRanBeforeTheFailingStatement)
{
    SQLiteConnection connection(path);
    const StoreError error = storeErrorOf([&] {
        // The script runs in no transaction of its own: the first table is committed before the
        // second statement fails to parse, and the third statement is not reached.
        connection.execute(
            "CREATE TABLE first (a INTEGER); CREATE TABLE broken (; CREATE TABLE third (a INTEGER)");
    });
    EXPECT_EQ(error.sqliteCode(), SQLITE_ERROR);
    EXPECT_NE(error.message().find("syntax error"), std::string::npos) << error.message();
    EXPECT_EQ(test::sqliteCli(path, "SELECT group_concat(name) FROM sqlite_master"), "first");
}

TEST_F(SQLiteConnectionTest, PreparingFailuresNameTheSqlText)
{
    SQLiteConnection connection(path);
    // SQLite reports success for an empty text but produces no statement. The connection has to
    // notice this itself, and the error carries the code 0.
    const StoreError empty = storeErrorOf([&] { connection.prepare(""); });
    EXPECT_NE(empty.message().find(" while preparing: "), std::string::npos);
    EXPECT_EQ(empty.sqliteCode(), 0);

    const StoreError unknown = storeErrorOf([&] { connection.query("SELECT * FROM nowhere"); });
    EXPECT_EQ(unknown.message(), "no such table: nowhere while preparing: SELECT * FROM nowhere");
    EXPECT_EQ(unknown.sqliteCode(), SQLITE_ERROR);
}

TEST_F(SQLiteConnectionTest, RowsReadIntegersNullsAndTextFormsOfOtherKinds)
{
    SQLiteConnection connection(path);
    // The three values fill the question marks from left to right. The real is a literal, and two
    // columns share a name on purpose: the later one wins, so reading it gives 2.
    const std::vector<Row> rows =
        connection.query("SELECT ? AS number, ? AS absent, 2.5 AS real, ? AS words, 1 AS twice, 2 AS twice",
                         {std::int64_t{-7}, nullptr, "naïve"});
    ASSERT_EQ(rows.size(), 1u);
    const Row &row = rows.front();
    EXPECT_EQ(row.integer("number"), -7);
    EXPECT_EQ(row.text("real"), "2.5");
    EXPECT_EQ(row.text("words"), "naïve");
    EXPECT_EQ(row.integer("twice"), 2);
    // Readings do not convert freely: the real 2.5 has a text form but is no integer, and the
    // integer -7 is not offered as text. The optional readers answer these, NULL and an unknown
    // column with nullopt, where the plain ones throw.
    EXPECT_EQ(row.optionalInt("real"), std::nullopt);
    EXPECT_EQ(row.optionalText("absent"), std::nullopt);
    EXPECT_EQ(row.optionalText("number"), std::nullopt);
    EXPECT_EQ(row.optionalInt("missing"), std::nullopt);
    EXPECT_EQ(storeErrorOf([&] { row.integer("real"); }).message(), "column real is not an integer");
    EXPECT_EQ(storeErrorOf([&] { row.text("absent"); }).message(), "column absent is not text");
    EXPECT_EQ(storeErrorOf([&] { row.text("missing"); }).message(), "column missing is not text");
    EXPECT_FALSE(storeErrorOf([&] { row.text("absent"); }).sqliteCode().has_value());
}

TEST_F(SQLiteConnectionTest, TextIsBoundWholeIncludingANul)
{
    SQLiteConnection connection(path);
    connection.execute("CREATE TABLE t (value TEXT)");
    // The length is given because a plain C string would end at the NUL: 6 characters, the NUL and
    // 5 more make 12.
    const std::string withNul("before\0after", 12);
    connection.run("INSERT INTO t (value) VALUES (?)", {withNul});
    EXPECT_EQ(connection.query("SELECT value FROM t").front().text("value"), withNul);
}

TEST_F(SQLiteConnectionTest, StepFailuresCarryTheConstraintCodeAndLeaveTheConnectionUsable)
{
    SQLiteConnection connection(path);
    connection.execute("CREATE TABLE t (id TEXT PRIMARY KEY)");
    connection.run("INSERT INTO t (id) VALUES (?)", {"a"});
    const StoreError error = storeErrorOf([&] { connection.run("INSERT INTO t (id) VALUES (?)", {"a"}); });
    // This is the primary result code. An extended code such as SQLITE_CONSTRAINT_PRIMARYKEY would
    // not compare equal.
    EXPECT_EQ(error.sqliteCode(), SQLITE_CONSTRAINT);
    EXPECT_EQ(error.message(), "UNIQUE constraint failed: t.id");
    // An update that matches no row is not an error, and running it shows that the failed insert
    // left the connection working.
    connection.run("UPDATE t SET id = ? WHERE id = ?", {"b", "nothing"});
    EXPECT_EQ(connection.query("SELECT id FROM t").size(), 1u);
}

TEST_F(SQLiteConnectionTest, TransactionsCommitOrRollBackWhole)
{
    SQLiteConnection connection(path);
    connection.execute("CREATE TABLE t (id INTEGER)");
    EXPECT_EQ(connection.inImmediateTransaction([&] {
        connection.run("INSERT INTO t (id) VALUES (1)");
        return 42;
    }),
              42);
    // The body's exception must both undo the insert of 2 and reach the caller, so the tool finds
    // just the 1 committed earlier.
    EXPECT_THROW(connection.inImmediateTransaction([&] {
        connection.run("INSERT INTO t (id) VALUES (2)");
        throw StoreError("body failed");
    }),
                 StoreError);
    EXPECT_EQ(test::sqliteCli(path, "SELECT group_concat(id) FROM t"), "1");
}

TEST_F(SQLiteConnectionTest, ABodyErrorOutranksAFailingRollback)
{
    SQLiteConnection connection(path);
    const StoreError error = storeErrorOf([&] {
        connection.inImmediateTransaction([&] {
            connection.execute("COMMIT"); // so that the ROLLBACK after the failure has nothing to roll back
            // The code 10 marks this as the body's error. The failed ROLLBACK would bring its own
            // message and SQLITE_ERROR, which is 1.
            throw StoreError("body failed", 10);
        });
    });
    EXPECT_EQ(error.description(), "body failed (sqlite 10)");
}

TEST_F(SQLiteConnectionTest, AFailingBeginRunsNoBody)
{
    SQLiteConnection connection(path);
    // The transaction left open here makes the helper's own BEGIN fail, before the body gets a
    // chance to run.
    connection.execute("BEGIN");
    bool ran = false;
    const StoreError error = storeErrorOf([&] { connection.inImmediateTransaction([&] { ran = true; }); });
    EXPECT_FALSE(ran);
    EXPECT_EQ(error.message(), "cannot start a transaction within a transaction");
}

TEST_F(SQLiteConnectionTest, AWriterWaitsForAnotherConnectionsWriteLock)
{
    SQLiteConnection first(path);
    SQLiteConnection second(path);
    first.execute("CREATE TABLE t (id INTEGER)");
    first.execute("BEGIN IMMEDIATE");
    // Taken here, on the thread that will do the waiting insert. Inside the lambda it would name
    // the releaser instead.
    const pid_t writer = test::currentThreadId();
    std::thread releaser([&] {
        // The scenario: the writer waits meanwhile (asleep in SQLite's busy handler).
        test::eventually([&] { return test::sleepsOnATimer(writer); }, std::chrono::seconds(20));
        // Runs even if the writer was not seen asleep within 20 seconds, so the lock is released
        // in either case.
        first.execute("COMMIT");
    });
    second.run("INSERT INTO t (id) VALUES (1)");
    releaser.join();
    EXPECT_EQ(test::sqliteCli(path, "SELECT count(*) FROM t"), "1");
}

TEST_F(SQLiteConnectionTest, OpeningWaitsWhileAnotherProcessHoldsTheFileLocked)
{
    // The sqlite3 tool takes an exclusive lock on a file in rollback-journal mode, says so by creating a
    // marker file, and holds the lock a moment; the switch to WAL at open has to wait for it rather than
    // fail.
    test::sqliteCli(path, "CREATE TABLE t (a)");
    const auto marker = folder / "locked";
    int holderExit = -1;
    std::thread holder([&] {
        // The tool works through its arguments in order, so the marker appears after the lock is
        // taken. Counting to 3000000 then keeps it busy for a while before the COMMIT.
        holderExit = test::runCommand(
                         {"sqlite3", "-batch", path.string(), "BEGIN EXCLUSIVE; INSERT INTO t VALUES (1);",
                          ".system touch '" + marker.string() + "'",
                          "SELECT 1 FROM (WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 "
                          "FROM n WHERE x < 3000000) SELECT max(x) FROM n);",
                          "COMMIT;"})
                         .exitCode;
    });
    test::eventually([&] { return std::filesystem::exists(marker); }, std::chrono::seconds(10));
    if (!std::filesystem::exists(marker)) {
        // FAIL returns from the test, and destroying a thread that was not joined ends the
        // process. The join also makes the exit code safe to read.
        holder.join();
        FAIL() << "the sqlite3 tool never took its lock (exit " << holderExit << ")";
    }
    SQLiteConnection connection(path);
    holder.join();
    EXPECT_EQ(holderExit, 0);
    EXPECT_EQ(test::sqliteCli(path, "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(test::sqliteCli(path, "SELECT count(*) FROM t"), "1");
}

TEST_F(SQLiteConnectionTest, AKeptStatementKeepsNoValueOfItsLastCall)
{
    SQLiteConnection connection(path);
    // Both calls pass this same text, so the second can meet the statement kept from the first,
    // with its old bindings.
    const std::string sql = "SELECT ?1 AS first, ?2 AS second";
    using Values = decltype(Row::values);
    EXPECT_EQ(connection.query(sql, {"a", std::int64_t{2}}).front().values,
              (Values{{"first", "a"}, {"second", std::int64_t{2}}}));
    // Fewer values the second time: the parameter left out is NULL again, not the earlier call's value.
    EXPECT_EQ(connection.query(sql, {"b"}).front().values, (Values{{"first", "b"}, {"second", nullptr}}));
}

TEST_F(SQLiteConnectionTest, ARowVisitorMayRunTheQueryItIsVisiting)
{
    SQLiteConnection connection(path);
    connection.execute("CREATE TABLE t (id INTEGER); INSERT INTO t VALUES (1), (2), (3)");
    const std::string sql = "SELECT id FROM t WHERE id >= ? ORDER BY id";
    std::vector<std::string> seen;
    // The inner query has the same text while the outer one is still stepping, so the two cannot
    // share a statement: rebinding it would disturb the outer loop. For the outer row 2 the inner
    // query finds 2 and 3, giving "2:23".
    connection.forEachRow(sql, {std::int64_t{1}}, [&](const Row &outer) {
        std::string inner;
        for (const Row &row : connection.query(sql, {outer.integer("id")}))
            inner += std::to_string(row.integer("id"));
        seen.push_back(std::to_string(outer.integer("id")) + ":" + inner);
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"1:123", "2:23", "3:3"}));
}

// However a kept statement's use ends, it is left holding nothing: VACUUM refuses to run beside a statement
// still stepping, and a table changed since a text was prepared is read as it is now.
TEST_F(SQLiteConnectionTest, AKeptStatementHoldsNothingAfterAFailureOrAChangedTable)
{
    SQLiteConnection connection(path);
    connection.execute("CREATE TABLE t (id TEXT PRIMARY KEY); INSERT INTO t VALUES ('a'), ('b')");
    const std::string insert = "INSERT INTO t (id) VALUES (?)";
    EXPECT_EQ(storeErrorOf([&] { connection.run(insert, {"a"}); }).sqliteCode(), SQLITE_CONSTRAINT);
    // The visitor throws at the first of two rows, which leaves the statement partway through its
    // result unless the connection resets it.
    EXPECT_THROW(connection.forEachRow("SELECT * FROM t", {}, [](const Row &) { throw StoreError("stop"); }),
                 StoreError);
    EXPECT_NO_THROW(connection.execute("VACUUM"));

    connection.run(insert, {"c"});
    // The new table has another column, so the text first run above must now yield the size as
    // well. The row 'c' goes with the old table.
    connection.execute("DROP TABLE t; CREATE TABLE t (id TEXT, size INTEGER); INSERT INTO t VALUES ('d', 4)");
    const std::vector<Row> rows = connection.query("SELECT * FROM t");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.front().integer("size"), 4);
    connection.run(insert, {"e"});
    EXPECT_EQ(test::sqliteCli(path, "SELECT group_concat(id) FROM t"), "d,e");
}

TEST(StoreErrorTest, TextFormAddsTheCodeOnlyWhenThereIsOne)
{
    EXPECT_STREQ(StoreError("disk I/O error", 10).what(), "disk I/O error (sqlite 10)");
    EXPECT_EQ(StoreError("busy", 5).description(), "busy (sqlite 5)");
    EXPECT_EQ(StoreError("a stored job could not be decoded").description(),
              "a stored job could not be decoded");
}

} // namespace
} // namespace corvane
