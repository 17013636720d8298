#pragma once

#include <filesystem>
#include <mutex>

#include "SQLiteStore/SQLiteConnection.h"
#include "TransferCore/Stores/BookmarkStore.h"
#include "TransferCore/Stores/ProfileStore.h"
#include "TransferCore/Stores/TabSetStore.h"

namespace corvane {

// Saved servers, their sidebar groups and favourite folders, and the named tab layouts, in the tables
// profiles, bookmark_groups, favorites and tab_sets. Never a secret: a profile carries only the reference the
// credential store keeps its secret under. Several instances may be open on one file (the database's busy
// timeout lets a writer wait for another's lock).
//
// Calls are serialised on the store's own connection and block on disk I/O; callable from any thread.
// Failures are StoreErrors: SQLite's own (a favourite or group reference that names nothing is refused with
// code 19), the Row error naming a column of the wrong kind, or "a stored profile/group/favourite could not
// be decoded"; one bad row fails the whole load.
class SQLiteProfileStore final : public ProfileStore, public BookmarkStore, public TabSetStore {
public:
    // Opens its own connection; the file must be at schema version 10 or later (the state store migrates it).
    explicit SQLiteProfileStore(const std::filesystem::path &path);

    std::vector<ConnectionProfile> loadProfiles() override;
    void saveProfile(const ConnectionProfile &profile) override;
    // A group that names nothing is refused (code 19).
    void setGroup(const Uuid &profileID, const std::optional<Uuid> &groupID) override;
    void deleteProfile(const Uuid &id) override;

    std::vector<BookmarkGroup> loadGroups() override;
    void saveGroup(const BookmarkGroup &group) override;
    void deleteGroup(const Uuid &id) override;
    std::vector<FavoritePath> loadFavorites(const std::optional<Uuid> &profileID) override;
    void saveFavorite(const FavoritePath &favorite) override;
    void deleteFavorite(const Uuid &id) override;

    std::vector<TabSet> loadTabSets() override;
    // All rows of the name are replaced in one transaction; a failure leaves the stored layout as it was.
    void saveTabSet(const TabSet &set) override;
    void deleteTabSet(const std::string &name) override;

private:
    std::mutex mutex_;
    SQLiteConnection connection_;
};

} // namespace corvane
