/*
 * Checks saving and looking up accepted server keys in a real database file. The fixture first has
 * a state store migrate a temporary file, then opens the trust store on it. Tests write through
 * the store and read the row with the sqlite3 tool, or plant a row with the tool and look it up
 * through the store, so a mistake shared by the store's reading and writing code still shows. The
 * last test skips the fixture because it needs a file that was not migrated.
 */
#include <gtest/gtest.h>

#include "SQLiteStore/SQLiteTrustStore.h"
#include "SQLiteStore/StoreError.h"
#include "tests/SQLiteStore/SqliteCli.h"
#include "tests/SQLiteStore/StoreTestFile.h"
#include "tests/support/CaughtError.h"

namespace corvane {
namespace {

class SQLiteTrustStoreTest : public ::testing::Test {
protected:
    // Declared before the store because members are built in this order: the file must be migrated
    // before the trust store opens it.
    test::StoreTestFile file;
    SQLiteTrustStore store{file.path};
    Endpoint server{"Host.Example", 2222, TransferProtocol::sftp};
};

TEST_F(SQLiteTrustStoreTest, AnAddressNeverSavedHasNoRecord)
{
    EXPECT_EQ(store.trustRecord(server), std::nullopt);
}

TEST_F(SQLiteTrustStoreTest, ASavedRecordReadsBackWithWholeSeconds)
{
    // 1'900'000 microseconds is 1.9 seconds. The column holds whole seconds and the fraction is
    // cut, not rounded, so 1 is stored and 1'000'000 comes back.
    store.saveTrustRecord({server, "ssh-ed25519", "SHA256:abc", test::dateAt(1'900'000)});
    const auto record = store.trustRecord(server);
    ASSERT_TRUE(record);
    EXPECT_EQ(*record, (TrustRecord{server, "ssh-ed25519", "SHA256:abc", test::dateAt(1'000'000)}));
    EXPECT_EQ(test::sqliteCli(file.path, "SELECT * FROM trust"),
              "Host.Example|2222|sftp|ssh-ed25519|SHA256:abc|1");
}

TEST_F(SQLiteTrustStoreTest, SavingTheSameAddressReplacesKeyAndTime)
{
    store.saveTrustRecord({server, "ssh-rsa", "SHA256:old", test::dateAt(10'000'000)});
    store.saveTrustRecord({server, "ssh-ed25519", "SHA256:new", test::dateAt(20'000'000)});
    EXPECT_EQ(test::sqliteCli(file.path, "SELECT key_type, fingerprint, accepted_at FROM trust"),
              "ssh-ed25519|SHA256:new|20");
}

TEST_F(SQLiteTrustStoreTest, AddressesCompareExactly)
{
    store.saveTrustRecord({server, "ssh-ed25519", "SHA256:abc", test::dateAt(0)});
    // Each lookup changes one part of the saved address, so a match would show which part the
    // query ignores.
    EXPECT_EQ(store.trustRecord({server.host, server.port, TransferProtocol::scp}), std::nullopt);
    EXPECT_EQ(store.trustRecord({"host.example", server.port, server.transferProtocol}), std::nullopt);
    EXPECT_EQ(store.trustRecord({server.host, 22, server.transferProtocol}), std::nullopt);
}

TEST_F(SQLiteTrustStoreTest, ARowOfTheWrongKindFailsTheLookup)
{
    // SQLite keeps text that is no number as text even in an integer column, so the insert
    // succeeds and the fault appears only on reading.
    test::sqliteCli(file.path,
                    "INSERT INTO trust VALUES ('Host.Example', 2222, 'sftp', 'ssh-ed25519', 'SHA256:x', "
                    "'yesterday')");
    const auto error = test::caught<StoreError>([&] { store.trustRecord(server); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->description(), "column accepted_at is not an integer");
}

TEST(SQLiteTrustStoreOpenTest, RefusesAFileBeforeSchemaTwo)
{
    test::TempFolder folder;
    const auto path = folder / "corvane.sqlite";
    test::sqliteCli(path, "PRAGMA user_version = 1");
    const auto error = test::caught<StoreError>([&] { SQLiteTrustStore store(path); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->description(), "the trust table needs schema 2; the file is at 1");
}

} // namespace
} // namespace corvane
