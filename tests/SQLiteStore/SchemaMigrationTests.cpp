/*
 * Runs schema migration on real files and inspects the results with the sqlite3 tool. A test puts
 * a file into a starting state (absent, older, newer, not a database, or blocked), calls
 * migrate(), then checks the version number, the schema, the rows and the backups. Old files are
 * built from the same migration scripts the code under test applies, cut off at the wanted
 * version. The refusal tests also compare the file's bytes before and after.
 */
#include <fstream>
#include <iterator>
#include <thread>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "SQLiteStore/SchemaMigration.h"
#include "SQLiteStore/SchemaScripts.h"
#include "SQLiteStore/SchemaTooNew.h"
#include "SQLiteStore/StoreError.h"
#include "tests/SQLiteStore/SqliteCli.h"
#include "tests/support/CaughtError.h"
#include "tests/support/Files.h"
#include "tests/support/TempFolder.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

// Makes a file at `version` with the sqlite3 tool, as an older build of the application left it.
void makeFileAtVersion(const fs::path &path, int version)
{
    // Runs the first `version` scripts in order: version 3 runs indexes 0, 1 and 2. The version
    // number is set last because the scripts are run here directly and not by migrateSchema.
    std::string script;
    for (int step = 0; step < version; ++step)
        script += std::string(schemaMigrations[static_cast<std::size_t>(step)]) + "\n";
    test::sqliteCli(path, script + "PRAGMA user_version = " + std::to_string(version) + ";");
}

// Every table's columns with their declarations, and every index, as the sqlite3 tool reads them.
std::string schemaOutline(const fs::path &path)
{
    // Joins three listings into one comparable text: columns, indexes and foreign keys. The
    // explicit ordering keeps creation order from counting as a difference. Names starting with
    // sqlite_ are left out because SQLite makes those indexes itself. Column position (cid) is
    // included, so a column added in another place counts as a difference.
    return test::sqliteCli(path, "SELECT m.name, p.cid, p.name, p.type, p.\"notnull\", p.dflt_value, p.pk "
                                 "FROM sqlite_master m JOIN pragma_table_info(m.name) p "
                                 "WHERE m.type = 'table' ORDER BY m.name, p.cid") +
           "\n" +
           test::sqliteCli(path,
                           "SELECT name, tbl_name FROM sqlite_master WHERE type = 'index' AND name NOT LIKE "
                           "'sqlite_%' ORDER BY name") +
           "\n" +
           test::sqliteCli(
               path, "SELECT m.name, f.\"table\", f.\"from\", f.\"to\", f.on_delete FROM sqlite_master m "
                     "JOIN pragma_foreign_key_list(m.name) f WHERE m.type = 'table' ORDER BY m.name");
}

// Counts files by the ".backup" in their name, without descending into subfolders. The comparison
// adds 0 or 1 for each entry.
std::size_t backupCount(const fs::path &folder)
{
    std::size_t count = 0;
    for (const auto &entry : fs::directory_iterator(folder))
        count += entry.path().filename().string().find(".backup") != std::string::npos;
    return count;
}

class SchemaMigrationTest : public ::testing::Test {
protected:
    // Each call opens its own connection and drops it on return, so a second call behaves like the
    // next start of the application, and the sqlite3 tool reads the file after the connection has
    // gone.
    void migrate(const std::optional<fs::path> &backupDirectory = std::nullopt)
    {
        SQLiteConnection connection(path);
        migrateSchema(connection, path, backupDirectory);
    }

    test::TempFolder folder;
    // Built from the folder, so it must stay declared after it. Tests may reassign it before
    // calling migrate().
    fs::path path = folder / "corvane.sqlite";
};

TEST_F(SchemaMigrationTest, ANewFileGetsEveryTableAndIndexAndNoBackup)
{
    migrate();
    EXPECT_EQ(test::sqliteCli(path, "PRAGMA user_version"), std::to_string(latestSchemaVersion));
    EXPECT_EQ(test::sqliteCli(path,
                              "SELECT group_concat(name, ' ') FROM (SELECT name FROM sqlite_master WHERE "
                              "type = 'table' ORDER BY name)"),
              "bookmark_groups favorites intents items jobs profiles sync_baselines tab_sets trust");
    EXPECT_EQ(test::sqliteCli(path,
                              "SELECT group_concat(name, ' ') FROM (SELECT name FROM sqlite_master WHERE "
                              "type = 'index' AND name NOT LIKE 'sqlite_%' ORDER BY name)"),
              "favorites_by_profile intents_by_state items_by_job");
    EXPECT_EQ(
        test::sqliteCli(path, "SELECT group_concat(name, ',') FROM pragma_table_info('jobs')"),
        "id,direction,host,port,protocol,source_roots,destination_root,conflict_policy,state,created_at,"
        "operation,remote,source_local,profile_id");
    EXPECT_EQ(test::sqliteCli(path, "SELECT group_concat(name, ',') FROM pragma_table_info('profiles')"),
              "id,name,host,port,protocol,username,auth_method,credential_ref,private_key_path,remote_path,"
              "local_path,environment,acknowledged_unencrypted,sort_order,group_id,ca_bundle_path,"
              "jump_profile_id,allows_commands");
    EXPECT_EQ(test::sqliteCli(path, "SELECT group_concat(name, ',') FROM pragma_table_info('intents')"),
              "id,mutation,expected,state,replacing");
    // The pk value is a column's place in the primary key, counted from 1, and 0 means outside it.
    // The key is therefore host, port and protocol together, which allows one accepted key per
    // address.
    EXPECT_EQ(
        test::sqliteCli(path, "SELECT group_concat(name || ':' || pk, ',') FROM pragma_table_info('trust')"),
        "host:1,port:2,protocol:3,key_type:0,fingerprint:0,accepted_at:0");
    EXPECT_EQ(backupCount(folder.path()), 0u);
}

TEST_F(SchemaMigrationTest, AFileAtTheCurrentVersionIsLeftAlone)
{
    migrate();
    const std::string before = test::readFile(path);
    migrate();
    // Compared inside EXPECT_TRUE so that a failure does not print the whole binary file.
    EXPECT_TRUE(test::readFile(path) == before);
    EXPECT_EQ(backupCount(folder.path()), 0u);
}

// Takes path and migrate() from the migration fixture and adds the version number as the
// parameter.
class SchemaRefusalTest : public SchemaMigrationTest, public ::testing::WithParamInterface<int> {};

TEST_P(SchemaRefusalTest, AFileAtAnUnknownVersionIsRefusedUntouched)
{
    const int version = GetParam();
    // As a newer build would leave it: in WAL mode, with a table this build does not know.
    test::sqliteCli(path, "PRAGMA journal_mode = WAL; CREATE TABLE future (a); PRAGMA user_version = " +
                              std::to_string(version));
    // Read after the tool has exited, so a later difference can only come from the migration
    // attempt.
    const std::string before = test::readFile(path);
    const auto error = test::caught<SchemaTooNew>([&] { migrate(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->found(), version);
    EXPECT_EQ(error->supported(), latestSchemaVersion);
    EXPECT_EQ(std::string(error->what()), "the queue database is at schema version " +
                                              std::to_string(version) + "; this build understands " +
                                              std::to_string(latestSchemaVersion) +
                                              ". Update Corvane to open it.");
    EXPECT_TRUE(test::readFile(path) == before);
    EXPECT_EQ(backupCount(folder.path()), 0u);
}

// One past the latest is the nearest unknown version, 4000 a distant one. The negative number
// shows that the check is not just for versions above the latest.
INSTANTIATE_TEST_SUITE_P(Versions, SchemaRefusalTest, ::testing::Values(latestSchemaVersion + 1, 4000, -1));

TEST_F(SchemaMigrationTest, AFileThatIsNoDatabaseIsLeftUntouched)
{
    {
        std::ofstream out(path, std::ios::binary);
        out << "these are the notes of someone who picked the wrong file name, long enough to hold a header.";
    }
    const std::string before = test::readFile(path);
    const auto error = test::caught<StoreError>([&] { migrate(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->sqliteCode(), 26); // SQLITE_NOTADB
    EXPECT_TRUE(test::readFile(path) == before);
    // A leftover log would mean the failed open had begun to treat the user's file as a database.
    EXPECT_FALSE(fs::exists(path.string() + "-wal"));
    EXPECT_EQ(backupCount(folder.path()), 0u);
}

// From every version an earlier build could have left, the file reaches the same schema as a new one, its
// rows survive with the defaults of the later columns, and an owner-only backup of the old version stands
// beside it.
class SchemaUpgradeTest : public SchemaMigrationTest, public ::testing::WithParamInterface<int> {};

TEST_P(SchemaUpgradeTest, UpgradesToTheCurrentSchemaKeepingRowsAndABackup)
{
    const int version = GetParam();
    makeFileAtVersion(path, version);
    // Names only columns that exist from version 1 on, so the same insert works at every starting
    // version. The columns added later are left for the migration to fill.
    test::sqliteCli(path,
                    "INSERT INTO jobs (id, direction, host, port, protocol, source_roots, destination_root, "
                    "conflict_policy, state, created_at) VALUES ('6F9619FF-8B86-D011-B42D-00C04FC964FF', "
                    "'upload', 'example.test', 22, 'sftp', '[\"/a\"]', '/b', 'ask', 'paused', 1700000000)");
    // The profiles table is only used from version 3 on. Older files check the jobs row alone.
    if (version >= 3) {
        test::sqliteCli(path,
                        "INSERT INTO profiles (id, name, host, port, protocol, username, auth_method, "
                        "remote_path, environment) VALUES ('0E984725-C51C-4BF4-9960-E1C80E27ABA0', 'Box', "
                        "'box.test', 22, 'sftp', 'me', 'password', '/', 'staging')");
    }

    migrate();

    EXPECT_EQ(test::sqliteCli(path, "PRAGMA user_version"), std::to_string(latestSchemaVersion));
    // The name carries the version the file had before the upgrade: starting at 2 gives
    // corvane.sqlite.v2.backup.
    const fs::path backup = folder / ("corvane.sqlite.v" + std::to_string(version) + ".backup");
    ASSERT_TRUE(fs::exists(backup));
    EXPECT_EQ(backupCount(folder.path()), 1u);
    struct stat status {};
    ASSERT_EQ(stat(backup.c_str(), &status), 0);
    // The mask drops the file type bits and keeps the permissions. 0600 lets the owner read and
    // write and gives group and others nothing, whatever the umask of the test run.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(test::sqliteCli(backup, "PRAGMA user_version"), std::to_string(version));
    // The backup must hold the rows as well as the old version number, or it could not stand in
    // for the original.
    EXPECT_EQ(test::sqliteCli(backup, "SELECT host FROM jobs"), "example.test");

    // Only state was given in the insert. The values copy, 1 and 0 are the defaults that the later
    // columns give to rows that already exist.
    EXPECT_EQ(test::sqliteCli(path, "SELECT state, operation, remote, source_local FROM jobs"),
              "paused|copy|1|0");
    if (version >= 3) {
        EXPECT_EQ(test::sqliteCli(path,
                                  "SELECT name, allows_commands, group_id IS NULL, jump_profile_id IS NULL, "
                                  "sort_order FROM profiles"),
                  "Box|0|1|1|0");
    }

    // Migrates an empty file with the same code as a reference, so the expected schema need not be
    // written out here. The inner scope closes the connection before the sqlite3 tool reads the
    // file.
    const fs::path fresh = folder / "fresh.sqlite";
    {
        SQLiteConnection connection(fresh);
        migrateSchema(connection, fresh, std::nullopt);
    }
    EXPECT_EQ(schemaOutline(path), schemaOutline(fresh));
}

// Range leaves out its end, so the last case is one step below the latest version. The latest
// itself has no upgrade to do and is covered by its own test.
INSTANTIATE_TEST_SUITE_P(EveryEarlierVersion, SchemaUpgradeTest, ::testing::Range(1, latestSchemaVersion));

TEST_F(SchemaMigrationTest, BackupsGoToTheGivenFolderAndPathsMayHoldQuotes)
{
    // An apostrophe ends a quoted string in SQL, so a path pasted unescaped into a statement would
    // break here. Both the folder and the file name carry one.
    const fs::path quoted = folder / "it's here";
    fs::create_directory(quoted);
    path = quoted / "o'clock.sqlite";
    makeFileAtVersion(path, 4);
    // Neither of the two levels exists yet, so the migration has to create the whole chain before
    // it can write the backup.
    const fs::path backups = folder / "backups" / "deeper";
    migrate(backups);
    EXPECT_TRUE(fs::exists(backups / "o'clock.sqlite.v4.backup"));
    EXPECT_EQ(test::sqliteCli(backups / "o'clock.sqlite.v4.backup", "PRAGMA user_version"), "4");
    EXPECT_EQ(test::sqliteCli(path, "PRAGMA user_version"), std::to_string(latestSchemaVersion));
}

TEST_F(SchemaMigrationTest, ABackupOfTheSameVersionIsReplaced)
{
    makeFileAtVersion(path, 3);
    const fs::path backup = folder / "corvane.sqlite.v3.backup";
    {
        // Leaves plain text where the backup will go. If it were kept, the sqlite3 tool could not
        // read a version from it and the check below would fail.
        std::ofstream out(backup);
        out << "stale";
    }
    migrate();
    EXPECT_EQ(test::sqliteCli(backup, "PRAGMA user_version"), "3");
    EXPECT_EQ(backupCount(folder.path()), 1u);
}

TEST_F(SchemaMigrationTest, AFailedBackupLeavesTheFileAtItsVersion)
{
    makeFileAtVersion(path, 5);
    // An ordinary file stands where a parent folder is needed, so the backup folder cannot be
    // created under it.
    const fs::path blocker = folder / "not-a-folder";
    {
        std::ofstream out(blocker);
    }
    const auto error = test::caught<StoreError>([&] { migrate(blocker / "backups"); });
    ASSERT_TRUE(error);
    // Searching backwards from position 0 can only match at the start, so this checks the prefix
    // and leaves the system's own wording after it open.
    EXPECT_EQ(error->message().rfind("could not back the queue up before migrating: ", 0), 0u)
        << error->message();
    EXPECT_FALSE(error->sqliteCode().has_value());
    // Still 5 although later steps exist: the backup comes before the first step, and its failure
    // stops the migration before anything changes.
    EXPECT_EQ(test::sqliteCli(path, "PRAGMA user_version"), "5");
    EXPECT_EQ(backupCount(folder.path()), 0u);
}

TEST_F(SchemaMigrationTest, AFailingStepKeepsTheStepsBeforeItAndTheNextOpenContinues)
{
    makeFileAtVersion(path, 3);
    // A table in the way of step 7 (left, say, by a tool the user ran on the file).
    test::sqliteCli(path, "CREATE TABLE tab_sets (x)");
    // Starting from 3, steps 4, 5 and 6 succeed and step 7 meets the existing table. Each step is
    // kept together with its version number, so the file stops at 6 and does not fall back to 3.
    const auto error = test::caught<StoreError>([&] { migrate(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), "table tab_sets already exists");
    // 1 is SQLITE_ERROR, SQLite's general code for a statement that cannot run, so the message is
    // what tells this case apart.
    EXPECT_EQ(error->sqliteCode(), 1);
    EXPECT_EQ(test::sqliteCli(path, "PRAGMA user_version"), "6");
    EXPECT_TRUE(fs::exists(folder / "corvane.sqlite.v3.backup"));

    test::sqliteCli(path, "DROP TABLE tab_sets");
    migrate();
    EXPECT_EQ(test::sqliteCli(path, "PRAGMA user_version"), std::to_string(latestSchemaVersion));
    // The second run starts at version 6 and takes its own backup under that number, so the v3
    // backup is not overwritten by a half-upgraded file.
    EXPECT_TRUE(fs::exists(folder / "corvane.sqlite.v6.backup"));
    EXPECT_EQ(test::sqliteCli(folder / "corvane.sqlite.v6.backup", "PRAGMA user_version"), "6");
}

TEST_F(SchemaMigrationTest, ConnectionsMigratingTogetherApplyEachStepOnce)
{
    std::vector<std::thread> openers;
    // One slot per thread, sized before the threads start. No two threads touch the same string
    // and the vector does not grow, so no lock is needed.
    std::vector<std::string> failures(4);
    for (std::size_t index = 0; index < failures.size(); ++index)
        openers.emplace_back([&, index] {
            // An exception leaving a thread's function would end the whole process, so it is
            // turned into text and checked after the joins. The index is captured by value because
            // the loop variable changes while the threads run.
            try {
                migrate();
            } catch (const std::exception &error) {
                failures[index] = error.what();
            }
        });
    for (auto &opener : openers)
        opener.join();
    for (const auto &failure : failures)
        EXPECT_EQ(failure, "");
    // A step applied twice would try to create a table that already exists and leave its error in
    // one of the slots, so empty slots and the latest version together show that the openers took
    // turns.
    EXPECT_EQ(test::sqliteCli(path, "PRAGMA user_version"), std::to_string(latestSchemaVersion));
}

} // namespace
} // namespace corvane
