/*
 * Keeps connection profiles, bookmark groups, favourite paths and tab sets in their tables, over
 * one connection. Loads read whole rows and pass them to a decoder that looks columns up by name;
 * saves are upserts keyed by id, except for tab sets, which are replaced as a whole. Every load,
 * save, set and delete method holds `mutex_` from start to end, since the connection serves one
 * thread at a time. None of them calls another, and a new one should not either while it holds the
 * lock.
 */
#include "SQLiteStore/SQLiteProfileStore.h"

#include <map>

#include "SQLiteStore/SchemaMigration.h"
#include "SQLiteStore/StoredValues.h"

namespace corvane {

namespace {

constexpr std::string_view undecodableProfile = "a stored profile could not be decoded";
constexpr std::string_view undecodableGroup = "a stored group could not be decoded";
constexpr std::string_view undecodableFavorite = "a stored favourite could not be decoded";

// A flag column is true only when it holds the integer 1.
bool flagColumn(const Row &row, std::string_view column)
{
    // `optionalInt` gives nothing for NULL, text or a missing column, and an empty optional never
    // equals 1, so such a flag reads as false.
    return row.optionalInt(column) == 1;
}

// Columns read with `text` or `integer` must be there and of that kind, or a StoreError leaves
// this function; the optional ones may be NULL. A new profile field needs its column read here and
// also written in `saveProfile`, in the column list, the values and the update part.
ConnectionProfile decodeProfile(const Row &row)
{
    const Uuid id = stored::uuidColumn(row, "id", undecodableProfile);
    const auto protocol = stored::enumColumn<TransferProtocol>(row, "protocol", undecodableProfile);
    const auto authMethod = stored::enumColumn<AuthMethod>(row, "auth_method", undecodableProfile);
    const auto environment = stored::enumColumn<ServerEnvironment>(row, "environment", undecodableProfile);
    std::string name = row.text("name");
    Endpoint endpoint{row.text("host"), row.integer("port"), protocol};
    std::string username = row.text("username");
    std::optional<CredentialRef> credentialRef;
    // `optionalText` returns a copy, so the string can be moved on without touching the row.
    if (auto text = row.optionalText("credential_ref"))
        credentialRef = CredentialRef{std::move(*text)};
    std::optional<std::string> privateKeyPath = row.optionalText("private_key_path");
    std::string remotePath = row.text("remote_path");
    std::optional<std::string> localPath = row.optionalText("local_path");
    const std::optional<Uuid> groupID = stored::optionalUuidColumn(row, "group_id");
    std::optional<std::string> caBundlePath = row.optionalText("ca_bundle_path");
    const bool acknowledgedUnencrypted = flagColumn(row, "acknowledged_unencrypted");
    const std::optional<Uuid> jumpProfileID = stored::optionalUuidColumn(row, "jump_profile_id");
    const bool allowsRemoteCommands = flagColumn(row, "allows_commands");
    return ConnectionProfile({.id = id,
                              .name = std::move(name),
                              .endpoint = std::move(endpoint),
                              .username = std::move(username),
                              .authMethod = authMethod,
                              .credentialRef = std::move(credentialRef),
                              .privateKeyPath = std::move(privateKeyPath),
                              .remotePath = std::move(remotePath),
                              .localPath = std::move(localPath),
                              .environment = environment,
                              .groupID = groupID,
                              .caBundlePath = std::move(caBundlePath),
                              .acknowledgedUnencrypted = acknowledgedUnencrypted,
                              .jumpProfileID = jumpProfileID,
                              .allowsRemoteCommands = allowsRemoteCommands});
}

BookmarkGroup decodeGroup(const Row &row)
{
    // The braces fill the group by position, so this order has to match the order of
    // BookmarkGroup's members.
    return {stored::uuidColumn(row, "id", undecodableGroup), row.text("name"), row.integer("sort_order")};
}

FavoritePath decodeFavorite(const Row &row)
{
    FavoritePath favorite;
    favorite.id = stored::uuidColumn(row, "id", undecodableFavorite);
    favorite.profileID = stored::uuidColumn(row, "profile_id", undecodableFavorite);
    favorite.label = row.text("label");
    favorite.remotePath = row.text("remote_path");
    favorite.localPath = row.optionalText("local_path");
    return favorite;
}

// The lock a stored text names; any text but the two locked names reads as unlocked.
TabLock storedLock(const std::string &text)
{
    // An unknown lock name thus costs only the lock; the tab itself still loads.
    return parseEnum<TabLock>(text).value_or(TabLock::unlocked);
}

} // namespace

// The SQL below is written for the tables as of schema 10. Using a column added later means
// raising this number together with the text beside it.
SQLiteProfileStore::SQLiteProfileStore(const std::filesystem::path &path)
    : connection_(openAtSchema(path, 10, "the profiles and bookmarks tables need schema 10; the file is at "))
{}

std::vector<ConnectionProfile> SQLiteProfileStore::loadProfiles()
{
    const std::lock_guard guard(mutex_);
    // With SELECT * the order of the table's columns does not matter, but their names do: a
    // renamed column breaks the decoder. Profiles with the same sort_order come by name.
    return stored::decodedRows(connection_.query("SELECT * FROM profiles ORDER BY sort_order, name"),
                               decodeProfile);
}

// Inserts the profile, or updates the row that has its id. The id is bound twice: first as the
// column, and last, as value 18, for the subquery that looks up an existing sort_order. If there
// is none, the next free place is used: an empty table gives -1 + 1 = 0, and one holding 0, 1 and
// 4 gives 5. The update part leaves sort_order out, so saving an edited profile does not move it.
// The values must stay in the order of the column list.
void SQLiteProfileStore::saveProfile(const ConnectionProfile &profile)
{
    const std::lock_guard guard(mutex_);
    // Only the raw text of the reference is written; without a reference the optional stays empty.
    std::optional<std::string> credentialRef;
    if (profile.credentialRef)
        credentialRef = profile.credentialRef->rawValue;
    // A new profile goes last in the order; an existing one keeps its sort_order.
    connection_.run(
        "INSERT INTO profiles (id, name, host, port, protocol, username, auth_method, credential_ref,\n"
        "private_key_path, remote_path, local_path, environment, acknowledged_unencrypted, group_id,\n"
        "ca_bundle_path, jump_profile_id, allows_commands, sort_order)\n"
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?,\n"
        "COALESCE((SELECT sort_order FROM profiles WHERE id = ?),\n"
        "(SELECT COALESCE(MAX(sort_order), -1) + 1 FROM profiles)))\n"
        "ON CONFLICT(id) DO UPDATE SET\n"
        "name = excluded.name, host = excluded.host, port = excluded.port, protocol = excluded.protocol,\n"
        "username = excluded.username, auth_method = excluded.auth_method,\n"
        "credential_ref = excluded.credential_ref, private_key_path = excluded.private_key_path,\n"
        "remote_path = excluded.remote_path, local_path = excluded.local_path,\n"
        "environment = excluded.environment, acknowledged_unencrypted = excluded.acknowledged_unencrypted,\n"
        "group_id = excluded.group_id, ca_bundle_path = excluded.ca_bundle_path,\n"
        "jump_profile_id = excluded.jump_profile_id, allows_commands = excluded.allows_commands",
        {stored::uuid(profile.id()), profile.name, profile.endpoint.host, profile.endpoint.port,
         stored::name(profile.endpoint.transferProtocol), profile.username, stored::name(profile.authMethod),
         credentialRef, profile.privateKeyPath, profile.remotePath, profile.localPath,
         stored::name(profile.environment), SQLiteValue::flag(profile.acknowledgedUnencrypted),
         stored::uuid(profile.groupID), profile.caBundlePath, stored::uuid(profile.jumpProfileID),
         SQLiteValue::flag(profile.allowsRemoteCommands), stored::uuid(profile.id())});
}

// Changes the group alone, so the caller needs no complete profile and cannot overwrite its other
// fields with older ones. An id that is not stored matches no row, and the call ends without an
// error.
void SQLiteProfileStore::setGroup(const Uuid &profileID, const std::optional<Uuid> &groupID)
{
    const std::lock_guard guard(mutex_);
    connection_.run("UPDATE profiles SET group_id = ? WHERE id = ?",
                    {stored::uuid(groupID), stored::uuid(profileID)});
}

void SQLiteProfileStore::deleteProfile(const Uuid &id)
{
    const std::lock_guard guard(mutex_);
    // Only the profile's own row is named here. What becomes of rows that refer to it is up to the
    // foreign keys of the schema, which the connection enforces. Deleting an unknown id does
    // nothing.
    connection_.run("DELETE FROM profiles WHERE id = ?", {stored::uuid(id)});
}

std::vector<BookmarkGroup> SQLiteProfileStore::loadGroups()
{
    const std::lock_guard guard(mutex_);
    return stored::decodedRows(connection_.query("SELECT * FROM bookmark_groups ORDER BY sort_order, name"),
                               decodeGroup);
}

// Unlike `saveProfile`, this takes the position from the caller: an existing group's sort_order is
// overwritten with the one passed in.
void SQLiteProfileStore::saveGroup(const BookmarkGroup &group)
{
    const std::lock_guard guard(mutex_);
    connection_.run("INSERT INTO bookmark_groups (id, name, sort_order) VALUES (?, ?, ?)\n"
                    "ON CONFLICT(id) DO UPDATE SET name = excluded.name, sort_order = excluded.sort_order",
                    {stored::uuid(group.id), group.name, group.sortOrder});
}

void SQLiteProfileStore::deleteGroup(const Uuid &id)
{
    const std::lock_guard guard(mutex_);
    connection_.run("DELETE FROM bookmark_groups WHERE id = ?", {stored::uuid(id)});
}

// With a profile id only that profile's favourites are returned, and an id without any gives an
// empty list; without one, those of all profiles come mixed, sorted by label. The order of equal
// labels is not fixed.
std::vector<FavoritePath> SQLiteProfileStore::loadFavorites(const std::optional<Uuid> &profileID)
{
    const std::lock_guard guard(mutex_);
    const std::vector<Row> rows =
        profileID ? connection_.query("SELECT * FROM favorites WHERE profile_id = ? ORDER BY label",
                                      {stored::uuid(*profileID)})
                  : connection_.query("SELECT * FROM favorites ORDER BY label");
    return stored::decodedRows(rows, decodeFavorite);
}

// For an id already stored, the label and both paths are replaced, while a different profileID in
// `favorite` is ignored without an error.
void SQLiteProfileStore::saveFavorite(const FavoritePath &favorite)
{
    const std::lock_guard guard(mutex_);
    // The profile of a stored favourite never changes.
    connection_.run(
        "INSERT INTO favorites (id, profile_id, label, remote_path, local_path) VALUES (?, ?, ?, ?, ?)\n"
        "ON CONFLICT(id) DO UPDATE SET\n"
        "label = excluded.label, remote_path = excluded.remote_path, local_path = excluded.local_path",
        {stored::uuid(favorite.id), stored::uuid(favorite.profileID), favorite.label, favorite.remotePath,
         favorite.localPath});
}

void SQLiteProfileStore::deleteFavorite(const Uuid &id)
{
    const std::lock_guard guard(mutex_);
    connection_.run("DELETE FROM favorites WHERE id = ?", {stored::uuid(id)});
}

// Builds the sets from flat rows, one per tab. Rows (A, left, 0), (A, left, 1) and (A, right, 0)
// become one set A with two tabs on the left and one on the right. A set without tabs has no rows,
// so it does not appear. A NULL name, location, lock or side makes the whole load throw.
std::vector<TabSet> SQLiteProfileStore::loadTabSets()
{
    const std::lock_guard guard(mutex_);
    // Names in ascending byte order; within a side the rows come in position order.
    std::map<std::string, TabSet> sets;
    // Tabs are appended as they are read and their positions are not kept, so the ORDER BY alone
    // puts them in sequence.
    for (const Row &row : connection_.query("SELECT * FROM tab_sets ORDER BY name, side, position")) {
        const std::string &name = row.text("name");
        SavedTab tab{row.text("location"), storedLock(row.text("lock")),
                     stored::optionalUuidColumn(row, "profile_id")};
        // The first row of a name creates its set and later rows find it again. Any side other
        // than "left" lands on the right.
        TabSet &set = sets[name];
        set.name = name;
        (row.text("side") == "left" ? set.left : set.right).push_back(std::move(tab));
    }
    std::vector<TabSet> result;
    // The map has done its sorting, so the sets are moved out rather than copied.
    for (auto &[name, set] : sets)
        result.push_back(std::move(set));
    return result;
}

void SQLiteProfileStore::saveTabSet(const TabSet &set)
{
    const std::lock_guard guard(mutex_);
    // One transaction covers the delete and all the inserts: if any of them fails, the rollback
    // brings the former set back instead of leaving it half written.
    connection_.inImmediateTransaction([&] {
        // Old rows go first because the new set may be shorter: going from five tabs to two would
        // otherwise leave positions 2 to 4 behind. It also means that saving a set with both sides
        // empty removes it.
        connection_.run("DELETE FROM tab_sets WHERE name = ?", {set.name});
        // The pairs hold pointers so that the tab lists are not copied. Positions start again at 0
        // on each side.
        for (const auto &[side, tabs] : {std::pair{"left", &set.left}, std::pair{"right", &set.right}})
            for (std::size_t position = 0; position < tabs->size(); ++position) {
                const SavedTab &tab = (*tabs)[position];
                // The SQL text is the same for every tab, so the connection prepares it once and
                // binds it afresh each time.
                connection_.run("INSERT INTO tab_sets (name, side, position, location, lock, profile_id)\n"
                                "VALUES (?, ?, ?, ?, ?, ?)",
                                {set.name, side, static_cast<std::int64_t>(position), tab.location,
                                 stored::name(tab.lock), stored::uuid(tab.profileID)});
            }
    });
}

void SQLiteProfileStore::deleteTabSet(const std::string &name)
{
    const std::lock_guard guard(mutex_);
    // Removes the tabs of both sides in a single statement, which SQLite applies whole or not at
    // all, so no explicit transaction is needed.
    connection_.run("DELETE FROM tab_sets WHERE name = ?", {name});
}

} // namespace corvane
