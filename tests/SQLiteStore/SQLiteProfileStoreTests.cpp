/*
 * Saves profiles, groups, favourites and tab sets through SQLiteProfileStore and compares what its
 * load methods return with the raw rows as the sqlite3 tool sees them. The raw view pins how
 * values are spelled in the columns. In the other direction, the tool plants odd rows to show
 * which ones fail a load and which are read as a default. The fixture opens the store on its file
 * before a test body starts, and since the store refuses a schema below 10, the file must have
 * reached it by then. The last tests check that limit on files they build themselves.
 */
#include <ostream>

#include <gtest/gtest.h>

#include "SQLiteStore/SQLiteProfileStore.h"
#include "SQLiteStore/SchemaScripts.h"
#include "SQLiteStore/StoreError.h"
#include "tests/SQLiteStore/SqliteCli.h"
#include "tests/SQLiteStore/StoreTestFile.h"
#include "tests/support/CaughtError.h"

namespace corvane {
namespace {

// Leaves the optional fields unset, so a saved copy shows how absent values are stored. The id is
// random: two calls with one name make two different profiles, and saving a changed copy under the
// same id updates the row.
ConnectionProfile profileNamed(std::string name)
{
    return ConnectionProfile({.id = Uuid::random(),
                              .name = std::move(name),
                              .endpoint = Endpoint{"files.example", 22, TransferProtocol::sftp},
                              .username = "me",
                              .authMethod = AuthMethod::password,
                              .remotePath = "",
                              .environment = ServerEnvironment::development});
}

class SQLiteProfileStoreTest : public ::testing::Test {
protected:
    // Runs on a connection of its own beside the open store. SQLite enforces foreign keys per
    // connection, so the store's setting does not bind what is written here.
    std::string cli(const std::string &sql) const { return test::sqliteCli(file.path, sql); }
    // Keeps the order of the load, so the tests can check sorting by comparing names.
    std::vector<std::string> profileNames()
    {
        std::vector<std::string> names;
        for (const ConnectionProfile &profile : store.loadProfiles())
            names.push_back(profile.name);
        return names;
    }

    test::StoreTestFile file;
    // Declared after the file because it opens that path. It is also destroyed first, which closes
    // the database before the file object goes.
    SQLiteProfileStore store{file.path};
};

TEST_F(SQLiteProfileStoreTest, EveryFieldIsStoredInItsColumnAndReadBack)
{
    const BookmarkGroup group{Uuid::random(), "Work", 0};
    // The group has to exist before a profile refers to it, or the foreign key refuses the
    // profile.
    store.saveGroup(group);
    const ConnectionProfile jump = profileNamed("Gateway");
    ConnectionProfile full =
        ConnectionProfile({.id = Uuid::random(),
                           .name = "Archive",
                           .endpoint = Endpoint{"ftp.example", 990, TransferProtocol::ftpsImplicit},
                           .username = "archivist",
                           .authMethod = AuthMethod::keyboardInteractive,
                           .credentialRef = CredentialRef{"profile-archive"},
                           .privateKeyPath = "/home/me/.ssh/id",
                           .remotePath = "/srv",
                           .localPath = "/home/me/srv",
                           .environment = ServerEnvironment::production,
                           .groupID = group.id,
                           .caBundlePath = "/etc/ca.pem",
                           .acknowledgedUnencrypted = true,
                           .jumpProfileID = jump.id(),
                           .allowsRemoteCommands = true});
    // Saved first, so it takes sort_order 0 and the full profile 1, the last value in the raw row
    // expected below.
    store.saveProfile(jump);
    store.saveProfile(full);
    EXPECT_EQ(store.loadProfiles(), (std::vector{jump, full}));
    // Loading alone would miss a save and a load that agree on a wrong column or spelling. The raw
    // row shows enums stored by name and flags as 1.
    EXPECT_EQ(
        cli("SELECT id, protocol, auth_method, credential_ref, environment, acknowledged_unencrypted, "
            "group_id, jump_profile_id, allows_commands, sort_order FROM profiles WHERE name = 'Archive'"),
        full.id().toString() + "|ftpsImplicit|keyboardInteractive|profile-archive|production|1|" +
            group.id.toString() + "|" + jump.id().toString() + "|1|1");
    // Absent fields are NULL, empty texts stay empty texts.
    EXPECT_EQ(
        cli("SELECT quote(credential_ref), quote(private_key_path), quote(local_path), quote(group_id), "
            "quote(ca_bundle_path), quote(jump_profile_id), quote(remote_path) FROM profiles WHERE name = "
            "'Gateway'"),
        "NULL|NULL|NULL|NULL|NULL|NULL|''");
}

TEST_F(SQLiteProfileStoreTest, ProfilesKeepThePlaceOfTheirFirstSave)
{
    ConnectionProfile first = profileNamed("Zulu");
    store.saveProfile(first);
    store.saveProfile(profileNamed("Alpha"));
    first.name = "Zulu renamed";
    first.endpoint.port = 2022;
    // The id is already known, so this updates the row and keeps its sort_order 0 instead of
    // moving the profile to the end.
    store.saveProfile(first);
    EXPECT_EQ(profileNames(), (std::vector<std::string>{"Zulu renamed", "Alpha"}));
    EXPECT_EQ(cli("SELECT group_concat(sort_order || ':' || port, ' ') FROM (SELECT * FROM profiles ORDER BY "
                  "sort_order)"),
              "0:2022 1:22");
    // With both rows at 5 the name decides: Alpha now leads although it was saved second.
    cli("UPDATE profiles SET sort_order = 5");
    EXPECT_EQ(profileNames(), (std::vector<std::string>{"Alpha", "Zulu renamed"}));
}

TEST_F(SQLiteProfileStoreTest, DeletingAProfileTakesItsFavouritesOnly)
{
    const ConnectionProfile doomed = profileNamed("Doomed");
    ConnectionProfile hopping = profileNamed("Hopping");
    hopping.jumpProfileID = doomed.id();
    store.saveProfile(doomed);
    store.saveProfile(hopping);
    store.saveFavorite({Uuid::random(), doomed.id(), "logs", "/var/log", std::nullopt});
    store.saveFavorite({Uuid::random(), hopping.id(), "home", "/home", "/tmp"});
    // Tab sets refer to profiles too, so this one shows what a deletion leaves in them.
    store.saveTabSet({"Layout", {{"/srv", TabLock::locked, doomed.id()}}, {}});

    store.deleteProfile(doomed.id());
    // Deleting an id that is not stored does nothing and is no error.
    store.deleteProfile(Uuid::random());
    EXPECT_EQ(store.loadFavorites(std::nullopt).size(), 1u);
    // The jump reference outlives the profile it names, as does the one in the tab set. Code that
    // follows either id must expect to find no profile.
    EXPECT_EQ(store.loadProfiles().front().jumpProfileID, doomed.id());
    EXPECT_EQ(store.loadTabSets().front().left.front().profileID, doomed.id());
}

TEST_F(SQLiteProfileStoreTest, GroupsSortByOrderThenNameBytesAndLeaveTheirProfilesWhenDeleted)
{
    const BookmarkGroup zeta{Uuid::random(), "Zeta", 1};
    const BookmarkGroup alpha{Uuid::random(), "alpha", 1};
    const BookmarkGroup first{Uuid::random(), "first", 0};
    for (const BookmarkGroup &group : {alpha, zeta, first})
        store.saveGroup(group);
    // Order 0 comes first. The other two tie at 1 and compare by bytes, where the capital Z (0x5A)
    // sorts before the small a (0x61).
    EXPECT_EQ(store.loadGroups(), (std::vector{first, zeta, alpha}));

    BookmarkGroup renamed = alpha;
    renamed.name = "Alpha";
    renamed.sortOrder = -1;
    store.saveGroup(renamed);
    EXPECT_EQ(store.loadGroups().front(), renamed);

    ConnectionProfile member = profileNamed("Member");
    member.groupID = zeta.id;
    store.saveProfile(member);
    // Deleting the group clears the reference in its member and keeps the profile itself.
    store.deleteGroup(zeta.id);
    EXPECT_EQ(store.loadProfiles().front().groupID, std::nullopt);
    EXPECT_EQ(cli("SELECT quote(group_id) FROM profiles"), "NULL");
}

TEST_F(SQLiteProfileStoreTest, AMoveBetweenGroupsWritesTheGroupColumnOnly)
{
    const BookmarkGroup work{Uuid::random(), "Work", 0};
    store.saveGroup(work);
    const ConnectionProfile stale = profileNamed("Web");
    store.saveProfile(stale);
    // Another writer edits the profile after this copy was read.
    cli("UPDATE profiles SET name = 'Web 2', host = 'edited.example', port = 2222, sort_order = 7, "
        "credential_ref = 'profile-other', environment = 'staging' WHERE id = '" +
        stale.id().toString() + "'");
    // These are the columns a move must leave alone. They are read after the outside edit, so
    // writing the stale copy back would show up as a difference, for instance "Web" in place of
    // "Web 2".
    const std::string others = "SELECT name, host, port, protocol, username, auth_method, credential_ref, "
                               "private_key_path, remote_path, local_path, environment, "
                               "acknowledged_unencrypted, ca_bundle_path, jump_profile_id, allows_commands, "
                               "sort_order FROM profiles";
    const std::string before = cli(others);

    store.setGroup(stale.id(), work.id);
    EXPECT_EQ(cli("SELECT group_id FROM profiles"), work.id.toString());
    EXPECT_EQ(cli(others), before);
    store.setGroup(stale.id(), std::nullopt);
    EXPECT_EQ(cli("SELECT quote(group_id) FROM profiles"), "NULL");
    EXPECT_EQ(cli(others), before);

    // The group exists but the profile does not: no row matches, so nothing is written and nothing
    // thrown.
    store.setGroup(Uuid::random(), work.id);
    EXPECT_EQ(cli("SELECT count(*) FROM profiles"), "1") << "an unknown profile is not made";
    // Here the profile exists but the group does not. The foreign key refuses the update with 19,
    // SQLITE_CONSTRAINT, and the column stays NULL.
    const auto refused = test::caught<StoreError>([&] { store.setGroup(stale.id(), Uuid::random()); });
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->sqliteCode(), 19);
    EXPECT_EQ(cli("SELECT quote(group_id) FROM profiles"), "NULL");
}

TEST_F(SQLiteProfileStoreTest, FavouritesListByLabelAndKeepTheirFirstProfile)
{
    const ConnectionProfile one = profileNamed("One");
    const ConnectionProfile two = profileNamed("Two");
    store.saveProfile(one);
    store.saveProfile(two);
    const FavoritePath lower{Uuid::random(), one.id(), "alpha", "/a", std::nullopt};
    const FavoritePath upper{Uuid::random(), one.id(), "Zeta", "/z", "/home/z"};
    const FavoritePath other{Uuid::random(), two.id(), "Beta", "/b", std::nullopt};
    for (const FavoritePath &favorite : {lower, upper, other})
        store.saveFavorite(favorite);
    EXPECT_EQ(store.loadFavorites(one.id()), (std::vector{upper, lower}));
    // Without a profile the list covers both and sorts by label bytes across them: Beta, Zeta,
    // alpha.
    EXPECT_EQ(store.loadFavorites(std::nullopt), (std::vector{other, upper, lower}));
    EXPECT_EQ(store.loadFavorites(Uuid::random()), std::vector<FavoritePath>{});

    FavoritePath moved = lower;
    moved.profileID = two.id();
    moved.label = "aardvark";
    moved.localPath = "/home/a";
    // Saving under a known id updates the label and the local path but ignores the new profile, so
    // the favourite stays with the first one.
    store.saveFavorite(moved);
    FavoritePath expected = moved;
    expected.profileID = one.id();
    // It is last because the small a of "aardvark" sorts after the capital Z of "Zeta".
    EXPECT_EQ(store.loadFavorites(one.id()).back(), expected);
    store.deleteFavorite(upper.id);
    EXPECT_EQ(store.loadFavorites(one.id()), std::vector{expected});
}

TEST_F(SQLiteProfileStoreTest, ReferencesToNothingAreRefused)
{
    const auto favorite = test::caught<StoreError>([&] {
        // The second id is the profile's, and no such profile is stored. The foreign key is what
        // refuses the row.
        store.saveFavorite({Uuid::random(), Uuid::random(), "x", "/x", std::nullopt});
    });
    ASSERT_TRUE(favorite);
    EXPECT_EQ(favorite->sqliteCode(), 19);
    ConnectionProfile grouped = profileNamed("Grouped");
    grouped.groupID = Uuid::random();
    const auto profile = test::caught<StoreError>([&] { store.saveProfile(grouped); });
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->sqliteCode(), 19);
    // Adding the two counts checks in one query that neither refused save left a row.
    EXPECT_EQ(cli("SELECT (SELECT count(*) FROM favorites) + (SELECT count(*) FROM profiles)"), "0");
}

// One way to spoil a stored profile: the change is the SET part of an UPDATE, the message the full
// error text expected from the load.
struct UndecodableRow {
    const char *name;
    const char *change;
    const char *message;

    // The case name stands for the row in test listings.
    friend void PrintTo(const UndecodableRow &row, std::ostream *out) { *out << row.name; }
};

class SQLiteProfileDecodingTest : public SQLiteProfileStoreTest,
                                  public ::testing::WithParamInterface<UndecodableRow> {};

TEST_P(SQLiteProfileDecodingTest, OneBadRowFailsTheWholeLoad)
{
    // Stays valid throughout, so a load that skipped the bad row and returned this one would fail
    // the test.
    store.saveProfile(profileNamed("Good"));
    store.saveProfile(profileNamed("Bad"));
    cli(std::string("UPDATE profiles SET ") + GetParam().change + " WHERE name = 'Bad'");
    const auto error = test::caught<StoreError>([&] { store.loadProfiles(); });
    ASSERT_TRUE(error);
    // The description would end in the SQLite code if there were one, so this also shows that
    // decoding errors carry none.
    EXPECT_EQ(error->description(), GetParam().message);
}

// Enum names are matched exactly, so 'SFTP' fails where 'sftp' loads. The port cases work because
// SQLite can keep text or a real in the column, and they fail in the integer reader, which names
// the column.
INSTANTIATE_TEST_SUITE_P(
    Rows, SQLiteProfileDecodingTest,
    ::testing::Values(
        UndecodableRow{"environment", "environment = 'testing'", "a stored profile could not be decoded"},
        UndecodableRow{"protocol", "protocol = 'SFTP'", "a stored profile could not be decoded"},
        UndecodableRow{"authMethod", "auth_method = 'kerberos'", "a stored profile could not be decoded"},
        UndecodableRow{"id", "id = 'profile one'", "a stored profile could not be decoded"},
        UndecodableRow{"portText", "port = 'twenty-two'", "column port is not an integer"},
        UndecodableRow{"portReal", "port = 22.5", "column port is not an integer"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(SQLiteProfileStoreTest, GroupAndFavouriteRowsNeedIdentifiers)
{
    const ConnectionProfile owner = profileNamed("Owner");
    store.saveProfile(owner);
    store.saveFavorite({Uuid::random(), owner.id(), "x", "/x", std::nullopt});
    // Enforcement is switched off so that the favourite can point to a profile id that matches
    // nothing and is no UUID.
    cli("PRAGMA foreign_keys = OFF; UPDATE favorites SET profile_id = 'somebody'; INSERT INTO "
        "bookmark_groups "
        "VALUES ('group', 'Group', 0)");
    EXPECT_EQ(test::caught<StoreError>([&] { store.loadFavorites(std::nullopt); })->description(),
              "a stored favourite could not be decoded");
    EXPECT_EQ(test::caught<StoreError>([&] { store.loadGroups(); })->description(),
              "a stored group could not be decoded");
}

TEST_F(SQLiteProfileStoreTest, LenientColumnsReadAsTheirSafeValue)
{
    store.saveProfile(profileNamed("Odd"));
    // A flag counts as set for the stored 1, not for 2 or 'yes', so a damaged row grants no
    // permission. Unreadable group and jump ids load as absent, while an unreadable id of the
    // profile itself fails the load.
    cli("UPDATE profiles SET allows_commands = 2, acknowledged_unencrypted = 'yes', group_id = 'none', "
        "jump_profile_id = 7");
    const ConnectionProfile loaded = store.loadProfiles().front();
    EXPECT_FALSE(loaded.allowsRemoteCommands);
    EXPECT_FALSE(loaded.acknowledgedUnencrypted);
    EXPECT_EQ(loaded.groupID, std::nullopt);
    EXPECT_EQ(loaded.jumpProfileID, std::nullopt);
}

TEST_F(SQLiteProfileStoreTest, ATabSetIsOneRowPerTabAndIsReplacedWhole)
{
    // Not the id of a saved profile: tab sets accept references to profiles that do not exist.
    const Uuid server = Uuid::random();
    const TabSet work{"Work",
                      {{"/a", TabLock::unlocked, std::nullopt},
                       {"/b", TabLock::locked, server},
                       {"/c", TabLock::lockedAllowingChanges, std::nullopt}},
                      {{"/r", TabLock::unlocked, std::nullopt}}};
    // Has more tabs on the right than the set that replaces it. If the second save merely
    // overwrote matching positions, the row for "/y" would remain.
    store.saveTabSet({"Work",
                      {{"/old", TabLock::unlocked, std::nullopt}},
                      {{"/x", TabLock::unlocked, std::nullopt}, {"/y", TabLock::unlocked, std::nullopt}}});
    store.saveTabSet(work);
    // Side, position, location, lock and profile are joined without separators, so the first tab
    // reads left0, /a, unlocked, NULL in one run.
    EXPECT_EQ(cli("SELECT group_concat(side || position || location || lock || quote(profile_id), ' ') FROM "
                  "(SELECT * FROM tab_sets ORDER BY side, position)"),
              "left0/aunlockedNULL left1/blocked'" + server.toString() +
                  "' left2/clockedAllowingChangesNULL right0/runlockedNULL");
    store.saveTabSet({"Alpha", {}, {{"/", TabLock::unlocked, std::nullopt}}});
    // Names differing in case are separate sets, and in byte order "Work" comes before "work".
    store.saveTabSet({"work", {{"/w", TabLock::unlocked, std::nullopt}}, {}});
    const std::vector<TabSet> sets = store.loadTabSets();
    ASSERT_EQ(sets.size(), 3u);
    EXPECT_EQ(sets[0].name, "Alpha");
    EXPECT_EQ(sets[1], work);
    EXPECT_EQ(sets[2].name, "work");

    // A set exists only through its tab rows, so saving it without tabs removes it just as the
    // deletion below does.
    store.saveTabSet({"work", {}, {}});
    store.deleteTabSet("Alpha");
    EXPECT_EQ(store.loadTabSets(), std::vector{work});
}

TEST_F(SQLiteProfileStoreTest, TabRowsWrittenByOthersLoadLeniently)
{
    // The side 'middle' is read as the right one, the misspelled lock as unlocked and the bad id
    // as absent. Positions 3 and 7 show that they need not start at 0.
    cli("INSERT INTO tab_sets VALUES ('Odd', 'middle', 3, '/m', 'Locked', 'not-a-uuid'), "
        "('Odd', 'left', 7, '/l', 'lockedAllowingChanges', NULL)");
    const std::vector<TabSet> sets = store.loadTabSets();
    const TabSet expected{"Odd",
                          {{"/l", TabLock::lockedAllowingChanges, std::nullopt}},
                          {{"/m", TabLock::unlocked, std::nullopt}}};
    EXPECT_EQ(sets, std::vector{expected});
}

TEST_F(SQLiteProfileStoreTest, AFailedTabSetSaveKeepsTheStoredLayout)
{
    const TabSet before{"Keep", {{"/k", TabLock::locked, std::nullopt}}, {}};
    store.saveTabSet(before);
    // ABORT undoes the refused insert alone and leaves the transaction open. The save has to roll
    // back the rest itself, or "/k" could be lost and "/fine" left behind.
    cli("CREATE TRIGGER refuse BEFORE INSERT ON tab_sets WHEN NEW.location = '/bad' BEGIN SELECT "
        "RAISE(ABORT, "
        "'refused'); END");
    EXPECT_TRUE(test::caught<StoreError>([&] {
        store.saveTabSet({"Keep",
                          {{"/fine", TabLock::unlocked, std::nullopt}},
                          {{"/bad", TabLock::unlocked, std::nullopt}}});
    }));
    EXPECT_EQ(store.loadTabSets(), std::vector{before});
}

// The parameter is the schema version the file has when the store opens it.
class SQLiteProfileStoreVersionTest : public ::testing::TestWithParam<int> {};

TEST_P(SQLiteProfileStoreVersionTest, NeedsSchemaTen)
{
    test::TempFolder folder;
    const auto path = folder / "corvane.sqlite";
    const int version = GetParam();
    // Version 0 prepares nothing, so the store meets a path with no file. For 9 the loop joins
    // scripts 0 to 8, and the version number is set after them.
    if (version > 0) {
        std::string script;
        for (int step = 0; step < version; ++step)
            script += std::string(schemaMigrations[static_cast<std::size_t>(step)]) + "\n";
        test::sqliteCli(path, script + "PRAGMA user_version = " + std::to_string(version));
    }
    // The check belongs to the constructor: an old file is refused before any load or save can be
    // tried.
    const auto error = test::caught<StoreError>([&] { SQLiteProfileStore store(path); });
    // Schema 11 is accepted as well, so 10 is a lower limit and not an exact match.
    if (version >= 10) {
        EXPECT_FALSE(error);
        return;
    }
    ASSERT_TRUE(error);
    EXPECT_EQ(error->description(),
              "the profiles and bookmarks tables need schema 10; the file is at " + std::to_string(version));
}

// 9 and 10 sit on either side of the limit, with 0 and 11 further out.
INSTANTIATE_TEST_SUITE_P(Versions, SQLiteProfileStoreVersionTest, ::testing::Values(0, 9, 10, 11));

} // namespace
} // namespace corvane
