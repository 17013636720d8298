/*
 * Wires a profiles model to real SQLite stores that share one database file in a temporary folder.
 * The model's profile and bookmark calls go through a single forwarding store, which throws before
 * touching the database when the matching switch is set. A test can therefore drive the model,
 * flip a switch midway, and compare the model's view with the rows read through SQL from the same
 * path. The model answers with futures, and the fixture's waiting helpers turn the event loop
 * until those finish.
 */
#pragma once

// A profiles model over a real database in a temporary folder, with a store wrapper that refuses on demand
// the calls a real database does not refuse when asked.

#include "Corvane/Profiles/ProfilesModel.h"
#include "KeychainStore/KeychainCredentialStore.h"
#include "SQLiteStore/SQLiteProfileStore.h"
#include "SQLiteStore/SQLiteStateStore.h"
#include "SQLiteStore/StoreError.h"
#include "tests/Corvane/QtTestApplication.h"
#include "tests/SQLiteStore/SqliteCli.h"
#include "tests/support/Files.h"
#include "tests/support/TempFolder.h"

#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>

namespace corvane::test {

// The application's profile store, with switches that make its calls fail as a full or locked disk would.
class RefusingProfileStore final : public ProfileStore, public BookmarkStore {
public:
    explicit RefusingProfileStore(std::shared_ptr<SQLiteProfileStore> store) : store_(std::move(store)) {}

    // Atomic, because the model may call the store from a background thread while the test flips a
    // switch. Each switch stays in force until the test clears it.
    std::atomic<bool> refuseSave = false;
    std::atomic<bool> refuseDelete = false;
    std::atomic<bool> refuseLoadGroups = false;
    std::atomic<bool> refuseSaveGroup = false;
    std::atomic<bool> refuseDeleteGroup = false;
    std::atomic<bool> refuseDeleteFavorite = false;

    std::vector<ConnectionProfile> loadProfiles() override { return store_->loadProfiles(); }
    void saveProfile(const ConnectionProfile &profile) override
    {
        refuseIf(refuseSave);
        store_->saveProfile(profile);
    }
    void setGroup(const Uuid &profileID, const std::optional<Uuid> &groupID) override
    {
        // A change of group writes the profile too, so it shares the switch of saveProfile.
        refuseIf(refuseSave);
        store_->setGroup(profileID, groupID);
    }
    void deleteProfile(const Uuid &id) override
    {
        refuseIf(refuseDelete);
        store_->deleteProfile(id);
    }
    std::vector<BookmarkGroup> loadGroups() override
    {
        refuseIf(refuseLoadGroups);
        return store_->loadGroups();
    }
    void saveGroup(const BookmarkGroup &group) override
    {
        refuseIf(refuseSaveGroup);
        store_->saveGroup(group);
    }
    void deleteGroup(const Uuid &id) override
    {
        refuseIf(refuseDeleteGroup);
        store_->deleteGroup(id);
    }
    std::vector<FavoritePath> loadFavorites(const std::optional<Uuid> &profileID) override
    {
        return store_->loadFavorites(profileID);
    }
    void saveFavorite(const FavoritePath &favorite) override { store_->saveFavorite(favorite); }
    void deleteFavorite(const Uuid &id) override
    {
        refuseIf(refuseDeleteFavorite);
        store_->deleteFavorite(id);
    }

private:
    static void refuseIf(const std::atomic<bool> &refuse)
    {
        // Thrown before the forwarded call, so a refused write leaves the rows as they were. Tests
        // compare the text and the code in the model's message: "database or disk is full (sqlite
        // 13)".
        if (refuse)
            throw StoreError("database or disk is full", 13);
    }

    std::shared_ptr<SQLiteProfileStore> store_;
};

// Each call draws a new id, so two profiles with equal names and hosts are still different
// servers. Without `ref` the profile starts with no credential reference.
inline ConnectionProfile serverProfile(std::string name, std::string host,
                                       std::optional<CredentialRef> ref = std::nullopt)
{
    return ConnectionProfile({.id = Uuid::random(),
                              .name = std::move(name),
                              .endpoint = Endpoint{std::move(host), 22, TransferProtocol::sftp},
                              .username = "deploy",
                              .authMethod = AuthMethod::password,
                              .credentialRef = std::move(ref),
                              .remotePath = "/srv",
                              .environment = ServerEnvironment::production});
}

class ProfilesModelFixture {
public:
    explicit ProfilesModelFixture(
        std::shared_ptr<CredentialStore> credentials =
            std::make_shared<KeychainCredentialStore>(ProfilesModel::keyringService))
        : credentials(std::move(credentials))
    {}

    // Waits, turning the event loop, until `future` finishes (ten seconds at most).
    template <typename T> static void await(const QFuture<T> &future)
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }, 10000))
            << "the operation never finished";
    }
    template <typename T> static T resultOf(const QFuture<T> &future)
    {
        await(future);
        return future.result();
    }

    std::string cli(const std::string &sql) const { return sqliteCli(path, sql); }

    // Members are built in this order and destroyed in reverse: the stores need the path, the path
    // needs the folder, and the model, declared last, goes before everything it uses.
    TestApplication application;
    TempFolder folder;
    std::filesystem::path path = folder / "corvane.sqlite";
    std::shared_ptr<SQLiteStateStore> state = std::make_shared<SQLiteStateStore>(path);
    std::shared_ptr<SQLiteProfileStore> sqlite = std::make_shared<SQLiteProfileStore>(path);
    std::shared_ptr<RefusingProfileStore> store = std::make_shared<RefusingProfileStore>(sqlite);
    std::shared_ptr<CredentialStore> credentials;
    // The same wrapper is passed twice, as the profile store and as the bookmark store, so its
    // switches cover both.
    ProfilesModel model{ProfileStores{store, store, state, credentials}};
};

} // namespace corvane::test

// GoogleTest finds PrintTo by the argument's namespace, so it has to be declared in the one
// QString lives in, which these macros open when Qt was built with a namespace.
QT_BEGIN_NAMESPACE
// Messages in failures as their text.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE
