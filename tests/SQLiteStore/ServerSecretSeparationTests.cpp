// A profile's secret lives in the Secret Service under the profile's reference; the database file and its
// write-ahead log hold the reference and never the secret.

#include <cstdlib>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "SQLiteStore/SQLiteProfileStore.h"
#include "SQLiteStore/SQLiteStateStore.h"
#include "tests/SQLiteStore/SqliteCli.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/Files.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestServers.h"

namespace corvane {
namespace {

TEST(ServerSecretSeparationTest, TheDatabaseKeepsTheReferenceAndNeverTheSecret)
{
    CORVANE_REQUIRE_SERVER_VAR(address, "CORVANE_TEST_DBUS_ADDRESS");
    // Programs that use the session bus find it through this variable, so it has to be set before
    // the first secret-tool runs.
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    test::TempFolder folder;
    const auto path = folder / "corvane.sqlite";
    // Random parts keep this run apart from entries that other runs may have left, and make a
    // chance match in the files below practically impossible.
    const CredentialRef ref{"profile-" + Uuid::random().toString()};
    const std::string secret = "s3cret-" + Uuid::random().toString();
    // The secret is handed over as input and not as an argument, because secret-tool reads it
    // there and arguments show in the process list.
    const auto saved = test::runCommand({"secret-tool", "store", "--label", "test", "service",
                                         "app.corvane.credentials", "account", ref.rawValue},
                                        secret);
    ASSERT_EQ(saved.exitCode, 0);

    // Opened first because the state store migrates the new file, and the profile store needs its
    // table.
    SQLiteStateStore state(path);
    SQLiteProfileStore profiles(path);
    const ConnectionProfile profile =
        ConnectionProfile({.id = Uuid::random(),
                           .name = "Vault",
                           .endpoint = Endpoint{"vault.example", 22, TransferProtocol::sftp},
                           .username = "keeper",
                           .authMethod = AuthMethod::password,
                           .credentialRef = ref,
                           .remotePath = "/",
                           .environment = ServerEnvironment::production});
    profiles.saveProfile(profile);

    // The stores are still open, so the rows are in the write-ahead log.
    const std::string wal = test::readFile(path.string() + "-wal");
    // Finding the reference proves that the log really holds the saved row. Without this, the
    // search for the secret could pass on an empty file.
    EXPECT_NE(wal.find(ref.rawValue), std::string::npos);
    // Walks the whole folder, so the database and whatever SQLite keeps beside it are searched
    // too.
    for (const auto &entry : std::filesystem::directory_iterator(folder.path()))
        EXPECT_EQ(test::readFile(entry.path()).find(secret), std::string::npos) << entry.path().filename();

    const std::string storedRef = test::sqliteCli(path, "SELECT credential_ref FROM profiles");
    EXPECT_EQ(storedRef, ref.rawValue);
    // Uses the reference read back from the database, which shows that the stored text alone is
    // enough to find the secret.
    const auto lookedUp = test::runCommand(
        {"secret-tool", "lookup", "service", "app.corvane.credentials", "account", storedRef});
    EXPECT_TRUE(lookedUp.standardOutput == secret);
    // The secret service outlives the temporary folder, so the entry has to be removed by hand.
    test::runCommand({"secret-tool", "clear", "service", "app.corvane.credentials", "account", ref.rawValue});
}

} // namespace
} // namespace corvane
