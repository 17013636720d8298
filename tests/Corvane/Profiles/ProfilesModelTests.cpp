// The profiles model over a real database: reloads, the filter and groups, baselines of a moved server,
// groups, and imports. What it does to the keyring is in ServerProfilesModelTests.cpp.

#include "tests/Corvane/Profiles/ProfilesTestSupport.h"

#include "KeychainStore/SecretServiceClient.h"
#include "TransferCore/Profiles/ProfileExport.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace corvane {
namespace {

using test::serverProfile;

// Keeps the order of the input, so a comparison with a list of names checks the model's ordering
// as well as its contents.
std::vector<std::string> names(const std::vector<ConnectionProfile> &profiles)
{
    std::vector<std::string> result;
    for (const ConnectionProfile &profile : profiles)
        result.push_back(profile.name);
    return result;
}

// The model, its stores and the cli helper come from ProfilesModelFixture. Writes through sqlite
// go to the database past both the model and the refuse flags on store, so a test can change the
// data while the model's own writes are being refused.
class ProfilesModelTest : public ::testing::Test, public test::ProfilesModelFixture {};

TEST_F(ProfilesModelTest, AReloadAppliesTheStoresListsAndOnlyTheNewestIsApplied)
{
    const ConnectionProfile web = serverProfile("web", "web.example");
    sqlite->saveProfile(web);
    const BookmarkGroup group{Uuid::random(), "Work", 0};
    sqlite->saveGroup(group);
    const FavoritePath favorite{Uuid::random(), web.id(), "logs", "/var/log", std::nullopt};
    sqlite->saveFavorite(favorite);
    int loadedCalls = 0;
    // The callback gets the freshly loaded profiles. Its counter tells how many reloads were
    // applied, as opposed to how many were started.
    model.setOnLoaded([&](const std::vector<ConnectionProfile> &profiles) {
        ++loadedCalls;
        EXPECT_EQ(profiles, std::vector{web});
    });
    QSignalSpy profilesSpy(&model, &ProfilesModel::profilesChanged);

    // Both start before either ends, so the first one's lists arrive stale and are dropped.
    const QFuture<void> first = model.reload();
    const QFuture<void> second = model.reload();
    // The future of the superseded reload still has to finish, or this await would hang; dropping
    // its lists must not drop its completion.
    await(first);
    await(second);

    // Two reloads ran, yet there is one callback and one signal. If the stale lists were applied
    // too, the callback would count 2.
    EXPECT_EQ(loadedCalls, 1);
    EXPECT_EQ(profilesSpy.count(), 1);
    EXPECT_EQ(model.profiles(), std::vector{web});
    EXPECT_EQ(model.groups(), std::vector{group});
    EXPECT_EQ(model.favorites(), std::vector{favorite});
    EXPECT_EQ(model.favoritesForProfile(web.id()), std::vector{favorite});
    EXPECT_TRUE(model.favoritesForProfile(Uuid::random()).empty());
    EXPECT_EQ(model.message(), std::nullopt);

    // The database has not changed, so this reload is applied (the callback goes from 1 to 2)
    // without a signal. The callback follows applied loads; profilesChanged follows a difference
    // in the lists.
    await(model.reload());
    EXPECT_EQ(profilesSpy.count(), 1) << "equal lists notify nobody";
    EXPECT_EQ(loadedCalls, 2);
}

TEST_F(ProfilesModelTest, AFailedGroupLoadKeepsTheNewProfilesAndTheOldGroupsAndFavourites)
{
    const ConnectionProfile first = serverProfile("first", "a.example");
    sqlite->saveProfile(first);
    const BookmarkGroup group{Uuid::random(), "Old", 0};
    sqlite->saveGroup(group);
    const FavoritePath favorite{Uuid::random(), first.id(), "root", "/", std::nullopt};
    sqlite->saveFavorite(favorite);
    await(model.reload());

    // Each of the three lists is now changed in the database: a profile and a group are added and
    // the favourite is deleted. What the model shows after the failed load therefore tells which
    // lists were taken over and which were kept.
    const ConnectionProfile second = serverProfile("second", "b.example");
    sqlite->saveProfile(second);
    sqlite->saveGroup(BookmarkGroup{Uuid::random(), "New", 1});
    sqlite->deleteFavorite(favorite.id);
    store->refuseLoadGroups = true;
    // Set after the first successful reload, so the count covers the failing one alone.
    int loadedCalls = 0;
    model.setOnLoaded([&](const std::vector<ConnectionProfile> &) { ++loadedCalls; });
    await(model.reload());

    EXPECT_EQ(names(model.profiles()), (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(model.groups(), std::vector{group});
    // The favourite is already gone from the database. Seeing it here proves that the failed group
    // load also kept the favourites from being replaced.
    EXPECT_EQ(model.favorites(), std::vector{favorite});
    // A partly failed load does not reach the loaded callback, even though the new profiles are
    // already in place.
    EXPECT_EQ(loadedCalls, 0);
    EXPECT_EQ(model.message(), "The saved servers could not be read: database or disk is full (sqlite 13)");
}

// One filter text and the names it must leave, in the order the profiles were saved.
struct FilterCase {
    const char *label;
    std::string filter;
    std::vector<std::string> matching;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the label in place of a
// dump of the struct's bytes.
void PrintTo(const FilterCase &row, std::ostream *out)
{
    *out << row.label;
}

class ProfilesFilterTest : public ::testing::TestWithParam<FilterCase>, public test::ProfilesModelFixture {};

TEST_P(ProfilesFilterTest, NamesOrElseHostsContainTheFilter)
{
    // The rows differ in one respect each: case, position of the match, a composed accent
    // (U+00E1), a sharp s, a match in the host alone, a blank inside the name, and an accent
    // stored as a separate combining mark (U+0301).
    for (const auto &[name, host] : std::vector<std::pair<std::string, std::string>>{
             {"AB", "one.example"},
             {"cab", "two.example"},
             {"\u00E1b", "three.example"},
             {"Stra\u00DFe", "four.example"},
             {"plain", "ab.example.org"},
             {"with blank", "x"},
             {"Cafe\u0301", "cafe.example"},
         })
        sqlite->saveProfile(serverProfile(name, host));
    await(model.reload());

    model.setFilter(QString::fromStdString(GetParam().filter));
    EXPECT_EQ(names(model.filteredProfiles()), GetParam().matching);
}

INSTANTIATE_TEST_SUITE_P(
    Filters, ProfilesFilterTest,
    ::testing::Values(
        FilterCase{"Empty", "", {"AB", "cab", "\u00E1b", "Stra\u00DFe", "plain", "with blank", "Cafe\u0301"}},
        FilterCase{"CaseIgnoredAccentsKept", "ab", {"AB", "cab", "plain"}},
        FilterCase{"AccentedLetterMatchesOnlyItself", "\u00C1B", {"\u00E1b"}},
        FilterCase{"FoldingExpandsSharpS", "STRASSE", {"Stra\u00DFe"}},
        FilterCase{"ComposedMatchesDecomposed", "caf\u00E9", {"Cafe\u0301"}},
        FilterCase{"HostAlone", "example.org", {"plain"}},
        FilterCase{"ABlankIsNotTrimmed", " ", {"with blank"}}, FilterCase{"NothingMatches", "zzz", {}}),
    [](const auto &info) { return std::string(info.param.label); });

TEST_F(ProfilesModelTest, AGroupListsItsFilteredProfilesAndNoGroupTheUngrouped)
{
    const BookmarkGroup work{Uuid::random(), "Work", 0};
    sqlite->saveGroup(work);
    // All four share a host that does not contain "al", so the filter used below is decided by the
    // names alone.
    for (const auto &[name, grouped] : std::vector<std::pair<std::string, bool>>{
             {"alpha", true}, {"beta", true}, {"gamma", false}, {"alps", false}}) {
        ConnectionProfile profile = serverProfile(name, "host.example");
        if (grouped)
            profile.groupID = work.id;
        sqlite->saveProfile(profile);
    }
    await(model.reload());

    EXPECT_EQ(names(model.profilesInGroup(work.id)), (std::vector<std::string>{"alpha", "beta"}));
    // nullopt asks for the profiles without a group, not for the profiles of all groups.
    EXPECT_EQ(names(model.profilesInGroup(std::nullopt)), (std::vector<std::string>{"gamma", "alps"}));
    // The filter and the group apply together: "al" leaves "alpha" and "alps", and each then shows
    // up under its own group.
    model.setFilter("al");
    EXPECT_EQ(names(model.profilesInGroup(work.id)), (std::vector<std::string>{"alpha"}));
    EXPECT_EQ(names(model.profilesInGroup(std::nullopt)), (std::vector<std::string>{"alps"}));
    // An id that belongs to no group gives an empty list, not the ungrouped profiles.
    EXPECT_TRUE(model.profilesInGroup(Uuid::random()).empty());
}

TEST_F(ProfilesModelTest, AGroupIsAddedLastAndAStoreFailureOnlyReloads)
{
    // The blanks around the name are there to show that it is stored as given, without trimming.
    await(model.addGroup(" Work "));
    await(model.addGroup("Home"));
    ASSERT_EQ(model.groups().size(), 2u);
    EXPECT_EQ(model.groups()[0].name, " Work ");
    // The second group gets sort order 1, which puts it after the first.
    EXPECT_EQ(model.groups()[1].sortOrder, 1);

    store->refuseSaveGroup = true;
    // Written behind the model's back, so it can appear in model.profiles() only if the refused
    // call still reloads.
    sqlite->saveProfile(serverProfile("appeared", "h"));
    await(model.addGroup("Refused"));
    EXPECT_EQ(model.groups().size(), 2u);
    EXPECT_EQ(model.profiles().size(), 1u) << "reloaded all the same";
    EXPECT_EQ(model.message(), std::nullopt);
}

// The sidebar's direct writes drop a refusal without a message, and reload all the same.
TEST_F(ProfilesModelTest, GroupAndFavouriteWritesDropTheirFailureAndReload)
{
    const BookmarkGroup work{Uuid::random(), "Work", 0};
    sqlite->saveGroup(work);
    ConnectionProfile web = serverProfile("web", "web.example");
    web.groupID = work.id;
    sqlite->saveProfile(web);
    const FavoritePath logs{Uuid::random(), web.id(), "logs", "/var/log", std::nullopt};
    sqlite->saveFavorite(logs);
    await(model.reload());

    // One flag for each of the three writes below. Moving a profile to a group is stopped by
    // refuseSave, because it is written as a save of the whole profile.
    store->refuseSave = true;
    store->refuseDeleteGroup = true;
    store->refuseDeleteFavorite = true;
    // The marker for the reload: the model does not know of this profile until it reads the store
    // again.
    sqlite->saveProfile(serverProfile("appeared", "h"));
    await(model.moveToGroup(web.id(), std::nullopt));
    await(model.removeGroup(work.id));
    await(model.forgetFavorite(logs.id));
    EXPECT_EQ(model.profiles().size(), 2u) << "reloaded all the same";
    // The refused move and the refused group removal both left the profile in its group.
    EXPECT_EQ(model.profilesInGroup(work.id).size(), 1u);
    EXPECT_EQ(model.favorites(), std::vector{logs});
    EXPECT_EQ(model.message(), std::nullopt);

    // The same removals now go through, which shows that the earlier ones failed because of the
    // flags and not because of their arguments.
    store->refuseSave = false;
    store->refuseDeleteGroup = false;
    store->refuseDeleteFavorite = false;
    await(model.forgetFavorite(logs.id));
    EXPECT_TRUE(model.favorites().empty());
    await(model.removeGroup(work.id));
    EXPECT_TRUE(model.groups().empty());
    // The two are "web", released from the removed group, and "appeared", which had no group from
    // the start.
    EXPECT_EQ(model.profilesInGroup(std::nullopt).size(), 2u) << "its server stays, in no group";
}

// A baseline describes one server's files: when the profile moves to another server or account, its pairs
// go; a rename keeps them, and pairs of other servers always stay.
TEST_F(ProfilesModelTest, MovingASavedProfileToAnotherServerDropsItsBaselines)
{
    const ConnectionProfile site = serverProfile("site", "old.example");
    const ConnectionProfile other = serverProfile("other", "other.example");
    ASSERT_TRUE(resultOf(model.save(site, std::nullopt)));
    ASSERT_TRUE(resultOf(model.save(other, std::nullopt)));
    // The content is of no interest here, as the checks below count and search pairs. It needs one
    // entry, because a pair is visible in the table only through its rows.
    const TwoWaySync::Baseline baseline{{"index.html", {{5, std::nullopt}, {5, std::nullopt}}}};
    // The profile's id stands first in this pair and second in the next, so dropping its baselines
    // has to look at both ends of a pair. The third pair belongs to the other server and must
    // survive each step.
    state->saveBaseline(baseline, SyncPair::make(site.id().toString(), "/srv", "local", "/home/me/site"));
    state->saveBaseline(baseline, SyncPair::make("local", "/home/me/b", site.id().toString(), "/b"));
    state->saveBaseline(baseline, SyncPair::make(other.id().toString(), "/srv", "local", "/home/me/other"));
    // DISTINCT makes this a count of pairs, however many rows a pair has.
    const std::string countSql = "SELECT count(DISTINCT pair) FROM sync_baselines";

    // A new name and a new remote path leave the server and the account as they were, so all three
    // pairs stay.
    ConnectionProfile renamed = site;
    renamed.name = "renamed";
    renamed.remotePath = "/srv/www";
    ASSERT_TRUE(resultOf(model.save(renamed, std::nullopt)));
    EXPECT_EQ(cli(countSql), "3");

    // A new host drops both pairs of this profile, taking the count from 3 to 1.
    ConnectionProfile moved = renamed;
    moved.endpoint.host = "new.example";
    ASSERT_TRUE(resultOf(model.save(moved, std::nullopt)));
    EXPECT_EQ(cli(countSql), "1");
    // instr gives the position of the id within the pair text, counted from 1. A result of 1 means
    // that the remaining pair begins with the other server's id.
    EXPECT_EQ(
        cli("SELECT count(*) FROM sync_baselines WHERE instr(pair, '" + other.id().toString() + "') = 1"),
        "1");

    // Puts one pair back, making two, so that the change of user has something to drop. Without it
    // the count of 1 below would hold even if a new user name dropped nothing.
    state->saveBaseline(baseline, SyncPair::make(site.id().toString(), "/srv", "local", "/home/me/site"));
    ConnectionProfile otherUser = moved;
    otherUser.username = "root";
    ASSERT_TRUE(resultOf(model.save(otherUser, std::nullopt)));
    EXPECT_EQ(cli(countSql), "1");
    // The profile keeps its first place in the list through all the saves, since each one updates
    // the entry with the same id.
    EXPECT_EQ(model.profiles()[0], otherUser);
}

TEST_F(ProfilesModelTest, ASaveTheStoreRefusesReportsItAndKeepsTheSavedProfile)
{
    const ConnectionProfile saved = serverProfile("site", "a.example");
    ASSERT_TRUE(resultOf(model.save(saved, std::nullopt)));
    store->refuseSave = true;
    ConnectionProfile changed = saved;
    changed.name = "changed";
    // Created after the first save, so it counts what the refused save emits and nothing earlier.
    QSignalSpy profilesSpy(&model, &ProfilesModel::profilesChanged);

    EXPECT_FALSE(resultOf(model.save(changed, std::nullopt)));
    EXPECT_EQ(model.message(), "The server could not be saved: database or disk is full (sqlite 13)");
    // Reads the database itself, because the model's list could hold the old name even if the row
    // had changed.
    EXPECT_EQ(cli("SELECT name FROM profiles"), "site");
    EXPECT_EQ(profilesSpy.count(), 0) << "no reload";

    // Nothing clears the message: a later success leaves it.
    store->refuseSave = false;
    EXPECT_TRUE(resultOf(model.save(changed, std::nullopt)));
    EXPECT_EQ(model.profiles()[0].name, "changed");
    EXPECT_EQ(model.message(), "The server could not be saved: database or disk is full (sqlite 13)");
}

TEST_F(ProfilesModelTest, ARemovalTheStoreRefusesKeepsTheProfile)
{
    const ConnectionProfile saved = serverProfile("site", "a.example");
    ASSERT_TRUE(resultOf(model.save(saved, std::nullopt)));
    store->refuseDelete = true;
    // SavedSecret::keep leaves the keyring out of it, so the store is the one place where this
    // removal can fail.
    await(model.remove(saved, ProfilesModel::SavedSecret::keep));
    EXPECT_EQ(model.message(), "The server could not be removed: database or disk is full (sqlite 13)");
    EXPECT_EQ(cli("SELECT count(*) FROM profiles"), "1");

    store->refuseDelete = false;
    // The identical call succeeds once the store accepts it; the refused attempt left nothing
    // behind that blocks a retry.
    await(model.remove(saved, ProfilesModel::SavedSecret::keep));
    EXPECT_TRUE(model.profiles().empty());
}

// A secret service that finds no item and refuses every change, as a locked collection does.
class FailingSecretService final : public SecretServiceClient {
public:
    // Reports an absent item instead of throwing, so that reading works and the failures come from
    // changes alone.
    std::optional<std::string> lookup(std::string_view, std::string_view) override { return std::nullopt; }
    // No return statement is needed, as fail() is marked noreturn and leaves by throwing.
    int update(std::string_view, std::string_view, std::string_view) override { fail(); }
    void add(std::string_view, std::string_view, std::string_view) override { fail(); }
    void remove(std::string_view, std::string_view) override { fail(); }

private:
    [[noreturn]] static void fail()
    {
        // The model's messages end with this text, so the expectations in the test below have to
        // change along with it.
        throw SecretServiceFailure(2, "Cannot create an item in a locked collection");
    }
};

// Runs the model on a real KeychainCredentialStore over the failing service. The messages under
// test thus pass through the store's own wording, such as "updating a saved secret failed", before
// they reach the model.
class ProfilesKeyringFailureTest : public ::testing::Test, public test::ProfilesModelFixture {
protected:
    ProfilesKeyringFailureTest()
        : ProfilesModelFixture(std::make_shared<KeychainCredentialStore>(
              ProfilesModel::keyringService, std::make_shared<FailingSecretService>()))
    {}
};

TEST_F(ProfilesKeyringFailureTest, AKeyringFailureStopsTheSaveOrRemovalBeforeTheStore)
{
    const ConnectionProfile profile = serverProfile("site", "a.example");
    // A typed secret goes to the keyring before the profile goes to the database. The reverse
    // order would leave a saved server whose password was lost; here the failure leaves no row at
    // all.
    EXPECT_FALSE(resultOf(model.save(profile, std::string("typed"))));
    // The text names the update, so that is the call that failed: the store tries to change an
    // existing item before it would add a new one.
    EXPECT_EQ(model.message(),
              "The server could not be saved: updating a saved secret failed: Cannot create an "
              "item in a locked collection");
    EXPECT_EQ(cli("SELECT count(*) FROM profiles"), "0");

    // With a reference but no typed secret the save succeeds even on this keyring, which gives the
    // removal below a saved profile that has a secret to delete.
    ConnectionProfile withRef = profile;
    withRef.credentialRef = CredentialRef{"profile-x"};
    ASSERT_TRUE(resultOf(model.save(withRef, std::nullopt)));
    await(model.remove(withRef, ProfilesModel::SavedSecret::remove));
    EXPECT_EQ(model.message(),
              "The saved password could not be removed from the keyring, so the server was not "
              "removed: removing a saved secret failed: Cannot create an item in a locked "
              "collection");
    // The secret is removed first, and its failure ends the removal, so the profile stays with its
    // reference intact and the user can try again.
    EXPECT_EQ(model.profiles(), std::vector{withRef});

    // Keeping the secret skips the keyring, which makes this the way to get rid of a server while
    // the keyring is locked.
    await(model.remove(withRef, ProfilesModel::SavedSecret::keep));
    EXPECT_TRUE(model.profiles().empty());
}

// mergeImported for a saved profile that still points at the same account, and for one whose import points
// elsewhere: the saved secret, key file, CA file and both consents follow only the same account.
struct MergeCase {
    const char *label;
    // Applied to the import after it has been stripped of what the saved profile may lend, so it
    // decides nothing but whether the account is still the same.
    std::function<void(ConnectionProfile &)> changeImport;
    bool keepsAccountFields;
};

void PrintTo(const MergeCase &row, std::ostream *out)
{
    *out << row.label;
}

class ProfilesMergeTest : public ::testing::TestWithParam<MergeCase> {};

TEST_P(ProfilesMergeTest, TheSavedProfileLendsWhatTheImportLacks)
{
    // Each field that a merge may lend is filled in or set to true, so a missing transfer cannot
    // pass for an empty value.
    ConnectionProfile saved = serverProfile("saved", "files.example", CredentialRef{"profile-saved"});
    saved.privateKeyPath = "/home/me/.ssh/id_ed25519";
    saved.caBundlePath = "/etc/ca.pem";
    saved.groupID = Uuid::random();
    saved.localPath = "/home/me/site";
    saved.acknowledgedUnencrypted = true;
    saved.allowsRemoteCommands = true;
    // Starts as a copy, which makes the id, endpoint and user name equal, and then loses each
    // field that can be lent. Whatever is back in the merged profile can only have come from the
    // saved one.
    ConnectionProfile imported = saved;
    imported.name = "imported";
    imported.credentialRef.reset();
    imported.privateKeyPath.reset();
    imported.caBundlePath.reset();
    imported.groupID.reset();
    imported.localPath.reset();
    imported.acknowledgedUnencrypted = false;
    imported.allowsRemoteCommands = false;
    GetParam().changeImport(imported);

    const ConnectionProfile merged = ProfilesModel::mergeImported(imported, saved);

    EXPECT_EQ(merged.name, "imported");
    EXPECT_EQ(merged.endpoint, imported.endpoint);
    EXPECT_EQ(merged.username, imported.username);
    // The group and the local folder say nothing about the account, so they are lent in each case,
    // even when the import points to another server.
    EXPECT_EQ(merged.groupID, saved.groupID);
    EXPECT_EQ(merged.localPath, saved.localPath);
    const bool keeps = GetParam().keepsAccountFields;
    // For another account these must come out empty: a secret, key or consent given for one server
    // must not be used with a different one.
    EXPECT_EQ(merged.credentialRef, keeps ? saved.credentialRef : std::nullopt);
    EXPECT_EQ(merged.privateKeyPath, keeps ? saved.privateKeyPath : std::nullopt);
    EXPECT_EQ(merged.caBundlePath, keeps ? saved.caBundlePath : std::nullopt);
    EXPECT_EQ(merged.acknowledgedUnencrypted, keeps);
    EXPECT_EQ(merged.allowsRemoteCommands, keeps);

    // With no saved profile to borrow from, the import comes back unchanged.
    EXPECT_EQ(ProfilesModel::mergeImported(imported, std::nullopt), imported);
}

// Each row after the first changes one part of the account: host, port, protocol or user name.
// "FILES.example" counts as another host, since the comparison is exact; the cost is that the
// password has to be entered again.
INSTANTIATE_TEST_SUITE_P(
    Accounts, ProfilesMergeTest,
    ::testing::Values(
        MergeCase{"SameAccount", [](ConnectionProfile &) {}, true},
        MergeCase{"OtherHost", [](ConnectionProfile &p) { p.endpoint.host = "other.example"; }, false},
        MergeCase{"HostInOtherCase", [](ConnectionProfile &p) { p.endpoint.host = "FILES.example"; }, false},
        MergeCase{"OtherPort", [](ConnectionProfile &p) { p.endpoint.port = 2222; }, false},
        MergeCase{"OtherProtocol",
                  [](ConnectionProfile &p) { p.endpoint.transferProtocol = TransferProtocol::scp; }, false},
        MergeCase{"OtherUser", [](ConnectionProfile &p) { p.username = "root"; }, false}),
    [](const auto &info) { return std::string(info.param.label); });

TEST_F(ProfilesModelTest, AnImportMergesWithTheSavedProfilesAndCountsWhatItWasGiven)
{
    // An empty selection still sets a message, with the plural form and without the sentence about
    // passwords.
    await(model.importProfiles({}));
    EXPECT_EQ(model.message(), "0 servers imported.");

    ConnectionProfile saved = serverProfile("saved", "files.example", CredentialRef{"profile-kept"});
    // Set on the saved profile so that its loss after the import shows that the consent did not
    // follow the server to its new host.
    saved.allowsRemoteCommands = true;
    ASSERT_TRUE(resultOf(model.save(saved, std::nullopt)));
    const TwoWaySync::Baseline baseline{{"f", {{1, std::nullopt}, {1, std::nullopt}}}};
    state->saveBaseline(baseline, SyncPair::make(saved.id().toString(), "/srv", "local", "/home/me"));

    // The file's copy of the saved server now points elsewhere; the other server is new.
    const std::string file = ProfileExport::encoded(ProfileExport::makeEntries(
        {serverProfile("elsewhere", "new.example"), serverProfile("fresh", "fresh.example")}));
    std::string edited = file;
    // Decoding the text gives the id exactly as the file has it. The replacement relies on finding
    // it: if the id were written differently, find would give npos and replace would throw.
    const auto firstId = ProfileExport::decoded(file).profiles[0].id.toString();
    // Giving the first entry the saved profile's id is what makes it a conflict. The second entry
    // keeps its own id and is therefore new.
    edited.replace(edited.find(firstId), firstId.size(), saved.id().toString());
    // The preview's result is either a ProfileImportPreview or a QString with the reason for a
    // refusal, so the alternative is checked before it is read.
    const auto preview = resultOf(model.previewImport(QByteArray::fromStdString(edited)));
    ASSERT_TRUE(std::holds_alternative<ProfileImportPreview>(preview));
    const auto &found = std::get<ProfileImportPreview>(preview);
    ASSERT_EQ(found.conflicting.size(), 1u);
    ASSERT_EQ(found.newProfiles.size(), 1u);
    EXPECT_EQ(cli("SELECT count(*) FROM profiles"), "1") << "a preview stores nothing";

    store->refuseSave = false;
    // The caller decides what is imported by passing the chosen entries from both lists of the
    // preview.
    await(model.importProfiles({found.conflicting[0], found.newProfiles[0]}));
    EXPECT_EQ(model.message(), "2 servers imported. Each still needs its password or key entered.");
    // "elsewhere" has taken the place of "saved" under the same id, so there are two profiles and
    // not three.
    EXPECT_EQ(names(model.profiles()), (std::vector<std::string>{"elsewhere", "fresh"}));
    // The import changed the host, so the reference to the old server's secret is gone, as is the
    // consent checked next.
    EXPECT_EQ(model.profiles()[0].credentialRef, std::nullopt);
    EXPECT_FALSE(model.profiles()[0].allowsRemoteCommands);
    EXPECT_EQ(cli("SELECT count(*) FROM sync_baselines"), "0") << "the moved server lost its baseline";

    // A store failure is passed over and still counted.
    store->refuseSave = true;
    await(model.importProfiles({serverProfile("refused", "r.example")}));
    EXPECT_EQ(model.message(), "1 server imported.");
    // The refused profile is in the message's count but not in the list, which still holds the two
    // from before.
    EXPECT_EQ(model.profiles().size(), 2u);
}

// The import's message tells of servers still to set up, so it goes once the last of them has its key (or
// is removed); a later message of another kind stays. A server that needs nothing entered is not waited on.
TEST_F(ProfilesModelTest, TheImportMessageGoesOnceEveryImportedServerIsSetUp)
{
    ConnectionProfile keyed = serverProfile("keyed", "k.example");
    ConnectionProfile removed = serverProfile("removed", "r.example");
    ConnectionProfile agent = serverProfile("agent", "a.example");
    // An agent supplies the key, so this server counts among the three imported but not among the
    // two that still need something.
    agent.authMethod = AuthMethod::agent;
    await(model.importProfiles({keyed, removed, agent}));
    const QString imported = "3 servers imported. 2 of them still need their password or key entered.";
    EXPECT_EQ(model.message(), imported);

    // Naming a key file is enough to set this server up, with no secret passed to save. That
    // leaves "removed" as the last one waiting.
    keyed.authMethod = AuthMethod::privateKey;
    keyed.privateKeyPath = "/home/me/.ssh/id_ed25519";
    ASSERT_TRUE(resultOf(model.save(keyed, std::nullopt)));
    EXPECT_EQ(model.message(), imported) << "one is still to set up";
    // Removing the last waiting server counts as settling it, so the message is withdrawn although
    // no password was entered for it.
    await(model.remove(removed, ProfilesModel::SavedSecret::keep));
    EXPECT_EQ(model.message(), std::nullopt);

    // Once withdrawn it stays withdrawn; another text is left alone by the next import's follow-up.
    await(model.importProfiles({serverProfile("single", "s.example")}));
    EXPECT_EQ(model.message(), "1 server imported. It still needs its password or key entered.");
    // Takes the place of the import's text while "single" is still waiting. The follow-up must
    // compare the text before clearing, or the removal below would wipe out an unrelated error.
    model.setMessage(QString("The server could not be saved: the disk is full"));
    // This works because profiles() gives an lvalue: on a temporary vector, ranges::find would
    // return std::ranges::dangling, which cannot be dereferenced.
    const auto single = std::ranges::find(model.profiles(), std::string("single"), &ConnectionProfile::name);
    ASSERT_NE(single, model.profiles().end());
    await(model.remove(*single, ProfilesModel::SavedSecret::keep));
    EXPECT_EQ(model.message(), "The server could not be saved: the disk is full");
}

struct RefusalCase {
    const char *label;
    // A function rather than a string, so that the text, about a megabyte in one case, is built
    // when its test runs and not when the cases are registered.
    std::function<std::string()> fileText;
    std::string message;
};

void PrintTo(const RefusalCase &row, std::ostream *out)
{
    *out << row.label;
}

class ProfilesImportRefusalTest : public ::testing::TestWithParam<RefusalCase>,
                                  public test::ProfilesModelFixture {};

// Gives an otherwise complete export, so that a refusal can be traced to the version or port
// passed in. Both are pasted as bare text and thus become JSON numbers. The name has an accent and
// escaped quotes to show how it comes out in a message.
std::string exportWith(const std::string &version, const std::string &port)
{
    return "{\n  \"profiles\" : [\n    {\n      \"authMethod\" : \"password\",\n      \"environment\" : "
           "\"production\",\n      \"host\" : \"h.example\",\n      \"id\" : "
           "\"6F1C2A9E-3B4D-4E5F-8A7B-1C2D3E4F5A6B\",\n      \"name\" : \"Caf\u00e9 \\\"main\\\"\",\n      "
           "\"port\" : " +
           port +
           ",\n      \"protocol\" : \"sftp\",\n      \"remotePath\" : \"\",\n      \"username\" : \"u\"\n    "
           "}\n  ],\n  "
           "\"schemaVersion\" : " +
           version + "\n}";
}

TEST_P(ProfilesImportRefusalTest, ARefusedFileGivesItsTextAndStoresNothing)
{
    const auto file = folder / "import.json";
    // The stream is a temporary, destroyed at the end of this statement. That flushes and closes
    // the file before it is read back.
    std::ofstream(file, std::ios::binary) << GetParam().fileText();
    const auto bytes = test::readFile(file);

    const auto result = resultOf(model.previewImport(QByteArray::fromStdString(bytes)));
    ASSERT_TRUE(std::holds_alternative<QString>(result));
    EXPECT_EQ(std::get<QString>(result).toStdString(), GetParam().message);
    // A refused preview hands its text to the caller and leaves the model's own message alone.
    EXPECT_EQ(model.message(), std::nullopt);
    EXPECT_EQ(cli("SELECT count(*) FROM profiles"), "0");
}

// Each file has a single fault. 70000 is above 65535, the highest port number, and its message
// shows the name with the JSON escapes resolved. The last case has the right version, so it passes
// that check and fails on the missing list.
INSTANTIATE_TEST_SUITE_P(
    Files, ProfilesImportRefusalTest,
    ::testing::Values(
        RefusalCase{"Oversized",
                    [] {
                        std::string text = exportWith("1", "22");
                        // Pads with blanks to one byte over a million. Blanks after the closing
                        // brace are valid JSON, so the size is the one thing left to refuse.
                        text.resize(1'000'001, ' ');
                        return text;
                    },
                    "That file is 1000001 bytes, which is larger than a profile list should ever be."},
        RefusalCase{"WrongVersion", [] { return exportWith("2", "22"); },
                    "That file uses format version 2; this build understands 1."},
        RefusalCase{"ImpossiblePort", [] { return exportWith("1", "70000"); },
                    "The server \u201cCaf\u00e9 \"main\"\u201d has an impossible port (70000)."},
        RefusalCase{"NotAnExport", [] { return std::string("{\"schemaVersion\": 1}"); },
                    "That file is not a Corvane profile export: missing key \"profiles\""}),
    [](const auto &info) { return std::string(info.param.label); });

} // namespace
} // namespace corvane
