// What the profiles model's saves and removals do to the real Secret Service that scripts/test-servers.sh
// starts on a private bus, looked at with the standard secret-tool. Secrets are compared, never printed.

#include "tests/Corvane/Profiles/ProfilesTestSupport.h"

#include "tests/support/CommandOutput.h"
#include "tests/support/TestServers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

namespace corvane {
namespace {

using test::serverProfile;

// secret-tool's view of the item, or none when it finds none.
std::optional<std::string> keyringItem(const CredentialRef &ref)
{
    const test::CommandOutput output = test::runCommand(
        {"secret-tool", "lookup", "service", ProfilesModel::keyringService, "account", ref.rawValue});
    if (output.exitCode != 0)
        return std::nullopt;
    return output.standardOutput;
}

int itemCount(const CredentialRef &ref)
{
    const test::CommandOutput output =
        test::runCommand({"secret-tool", "search", "--all", "service", ProfilesModel::keyringService,
                          "account", ref.rawValue});
    int count = 0;
    for (std::size_t at = 0; (at = output.standardOutput.find("\nsecret = ", at)) != std::string::npos; ++at)
        ++count;
    return count;
}

class ServerProfilesModelTest : public ::testing::Test, public test::ProfilesModelFixture {
protected:
    void SetUp() override
    {
        CORVANE_REQUIRE_SERVER_VAR(address, "CORVANE_TEST_DBUS_ADDRESS");
        setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    }
    void TearDown() override
    {
        if (IsSkipped())
            return;
        for (const CredentialRef &ref : used)
            test::runCommand(
                {"secret-tool", "clear", "service", ProfilesModel::keyringService, "account", ref.rawValue});
    }

    // A secret no other test uses, whose reference is cleared at the end.
    std::string newSecret() { return "s3cret-" + Uuid::random().toString(); }
    CredentialRef track(CredentialRef ref)
    {
        used.push_back(ref);
        return ref;
    }
    void putItem(const CredentialRef &ref, const std::string &secret)
    {
        track(ref);
        ASSERT_EQ(test::runCommand({"secret-tool", "store", "--label", "test", "service",
                                    ProfilesModel::keyringService, "account", ref.rawValue},
                                   secret)
                      .exitCode,
                  0);
    }
    // Whether any file of the database (the file, its log, its shared memory) holds `secret`.
    bool databaseHolds(const std::string &secret) const
    {
        for (const auto &entry : std::filesystem::directory_iterator(folder.path())) {
            if (test::readFile(entry.path()).find(secret) != std::string::npos)
                return true;
        }
        return false;
    }

    std::vector<CredentialRef> used;
};

TEST_F(ServerProfilesModelTest, ATypedSecretGoesUnderTheProfilesReferenceAndNeverIntoTheDatabase)
{
    const ConnectionProfile profile = serverProfile("site", "files.example");
    const CredentialRef ref = track(CredentialRef{"profile-" + profile.id().toString()});
    const std::string first = newSecret();
    const std::string second = newSecret();

    ASSERT_TRUE(resultOf(model.save(profile, first)));
    EXPECT_TRUE(keyringItem(ref) == first);
    ASSERT_EQ(model.profiles().size(), 1u);
    EXPECT_EQ(model.profiles()[0].credentialRef, ref);
    EXPECT_EQ(cli("SELECT credential_ref FROM profiles"), ref.rawValue);

    // Saved again with a new secret, the same item is replaced.
    ASSERT_TRUE(resultOf(model.save(model.profiles()[0], second)));
    EXPECT_EQ(itemCount(ref), 1);
    EXPECT_TRUE(keyringItem(ref) == second);

    // An empty or absent secret leaves the keyring alone and the reference in place.
    ConnectionProfile renamed = model.profiles()[0];
    renamed.name = "renamed";
    ASSERT_TRUE(resultOf(model.save(renamed, std::string())));
    ASSERT_TRUE(resultOf(model.save(renamed, std::nullopt)));
    EXPECT_TRUE(keyringItem(ref) == second);
    EXPECT_EQ(model.profiles()[0].credentialRef, ref);

    // A profile that already carries a reference keeps it.
    const CredentialRef sharedRef = track(CredentialRef{"shared-" + Uuid::random().toString()});
    const ConnectionProfile carrying = serverProfile("carrying", "other.example", sharedRef);
    ASSERT_TRUE(resultOf(model.save(carrying, first)));
    EXPECT_TRUE(keyringItem(sharedRef) == first);
    EXPECT_EQ(keyringItem(CredentialRef{"profile-" + carrying.id().toString()}), std::nullopt);

    EXPECT_FALSE(databaseHolds(first));
    EXPECT_FALSE(databaseHolds(second));
    EXPECT_EQ(model.message(), std::nullopt);
}

TEST_F(ServerProfilesModelTest, ASecretSharedByAnotherServerIsKeptWhenOneOfThemGoes)
{
    const CredentialRef ref = track(CredentialRef{"team-" + Uuid::random().toString()});
    const std::string secret = newSecret();
    putItem(ref, secret);
    const ConnectionProfile first = serverProfile("first", "a.example", ref);
    const ConnectionProfile second = serverProfile("second", "b.example", ref);
    ASSERT_TRUE(resultOf(model.save(first, std::nullopt)));
    ASSERT_TRUE(resultOf(model.save(second, std::nullopt)));

    await(model.remove(first, ProfilesModel::SavedSecret::remove));
    EXPECT_EQ(model.profiles(), std::vector{second});
    EXPECT_TRUE(keyringItem(ref) == secret);
    EXPECT_EQ(model.message(), "The password was kept: another server uses the same saved credential.");

    // The last server using it takes it along.
    model.setMessage(std::nullopt);
    await(model.remove(second, ProfilesModel::SavedSecret::remove));
    EXPECT_TRUE(model.profiles().empty());
    EXPECT_EQ(keyringItem(ref), std::nullopt);
    EXPECT_EQ(model.message(), std::nullopt);
}

TEST_F(ServerProfilesModelTest, KeepingThePasswordOrHavingNoneLeavesTheKeyringAlone)
{
    const CredentialRef kept = track(CredentialRef{"profile-" + Uuid::random().toString()});
    const std::string secret = newSecret();
    putItem(kept, secret);
    const ConnectionProfile keeping = serverProfile("keeping", "a.example", kept);
    const ConnectionProfile missing =
        serverProfile("missing", "b.example", track(CredentialRef{"gone-" + Uuid::random().toString()}));
    ASSERT_TRUE(resultOf(model.save(keeping, std::nullopt)));
    ASSERT_TRUE(resultOf(model.save(missing, std::nullopt)));

    await(model.remove(keeping, ProfilesModel::SavedSecret::keep));
    EXPECT_TRUE(keyringItem(kept) == secret);
    await(model.remove(missing, ProfilesModel::SavedSecret::remove));
    EXPECT_TRUE(model.profiles().empty());
    EXPECT_EQ(model.message(), std::nullopt);
}

// When the store refuses, the keyring is put back: a secret under a new reference goes again (or the item
// found there before returns), and a secret removed with a profile comes back under its reference.
TEST_F(ServerProfilesModelTest, StoreRefusalsLeaveNoSecretBehindAndLoseNone)
{
    store->refuseSave = true;
    const ConnectionProfile fresh = serverProfile("fresh", "a.example");
    const CredentialRef freshRef = track(CredentialRef{"profile-" + fresh.id().toString()});
    EXPECT_FALSE(resultOf(model.save(fresh, newSecret())));
    EXPECT_EQ(keyringItem(freshRef), std::nullopt);
    EXPECT_EQ(cli("SELECT count(*) FROM profiles"), "0");
    EXPECT_EQ(model.message(), "The server could not be saved: database or disk is full (sqlite 13)");

    // A password kept when an earlier server of the same id went is there again afterwards.
    const ConnectionProfile returning = serverProfile("returning", "b.example");
    const CredentialRef returningRef = CredentialRef{"profile-" + returning.id().toString()};
    const std::string keptSecret = newSecret();
    putItem(returningRef, keptSecret);
    EXPECT_FALSE(resultOf(model.save(returning, newSecret())));
    EXPECT_TRUE(keyringItem(returningRef) == keptSecret);
    EXPECT_EQ(itemCount(returningRef), 1);

    store->refuseSave = false;
    const std::string secret = newSecret();
    ASSERT_TRUE(resultOf(model.save(fresh, secret)));
    const ConnectionProfile saved = model.profiles()[0];
    store->refuseDelete = true;
    await(model.remove(saved, ProfilesModel::SavedSecret::remove));
    EXPECT_TRUE(keyringItem(freshRef) == secret);
    EXPECT_EQ(model.profiles(), std::vector{saved});
    EXPECT_EQ(cli("SELECT credential_ref FROM profiles"), freshRef.rawValue);
    EXPECT_EQ(model.message(), "The server could not be removed: database or disk is full (sqlite 13)");
    EXPECT_FALSE(databaseHolds(secret));
}

} // namespace
} // namespace corvane
