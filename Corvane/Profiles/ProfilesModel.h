#pragma once

// The saved servers as the application shows them: profiles, sidebar groups and server favourites as the
// store last gave them, the sidebar's filter, and one message line with the outcome of the last operation
// that had something to say. It is the one place where a typed password or passphrase meets the keyring on
// its way into a profile, and where a profile's saved secret is removed with it. It holds nothing of a
// secret: a typed one passes through `save` into the keyring and is zeroed.
//
// Lives on the GUI thread. Every store and keyring call runs on the background helper
// (Corvane/Threads/Background.h); each asynchronous operation returns a QFuture that finishes on the GUI
// thread when the operation, and the reload it ends with, are done (a future of a model destroyed meanwhile
// is cancelled). Operations may interleave; each ends with its own reload, and a reload's lists are applied
// only while no newer reload has started, so the lists end as the store stood at the last one.
//
// Nothing here clears `message`: a later success leaves an earlier failure in place until a view clears it
// or another operation replaces it. The one exception is an import's message, which tells of servers still
// to set up: it goes once each of them has its secret or key (or is removed).

#include "Corvane/Profiles/ProfileWrites.h"
#include "Corvane/Threads/Background.h"
#include "TransferCore/Bookmarks/BookmarkGroup.h"
#include "TransferCore/Bookmarks/FavoritePath.h"
#include "TransferCore/Profiles/ConnectionProfile.h"
#include "TransferCore/Profiles/ProfileImportPreview.h"

#include <QFuture>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace corvane {

class SQLiteProfileStore;
class SQLiteStateStore;

class ProfilesModel : public QObject {
    Q_OBJECT
public:
    // The service name of the application's keyring items.
    static constexpr const char *keyringService = "app.corvane.credentials";

    // What `remove` does with the profile's saved secret.
    enum class SavedSecret {
        remove, // "Remove server and its saved password" (kept when another server uses the same reference)
        keep,   // "Remove server, keep the password"
    };

    // What `previewImport` gives back: the preview, or the text saying why the file was refused.
    using ImportPreviewResult = std::variant<ProfileImportPreview, QString>;

    // Over the application's profile store (profiles, groups, favourites), its state store (the two-way
    // baselines) and the keyring under `keyringService`.
    ProfilesModel(std::shared_ptr<SQLiteProfileStore> store, std::shared_ptr<SQLiteStateStore> baselines,
                  QObject *parent = nullptr);
    explicit ProfilesModel(ProfileStores stores, QObject *parent = nullptr);

    // In the store's order (sort order, then name); empty until the first reload.
    const std::vector<ConnectionProfile> &profiles() const { return profiles_; }
    const std::vector<BookmarkGroup> &groups() const { return groups_; }
    // Every server favourite of every profile, by label.
    const std::vector<FavoritePath> &favorites() const { return favorites_; }

    const QString &filter() const { return filter_; }
    void setFilter(const QString &filter);

    const std::optional<QString> &message() const { return message_; }
    // Also written by the sidebar (a file that could not be read, a refused import) and cleared by views.
    void setMessage(std::optional<QString> message);

    // Told the new profile list after every complete reload.
    void setOnLoaded(std::function<void(const std::vector<ConnectionProfile> &)> onLoaded);

    // Reads profiles, groups and favourites, in that order. A load that fails leaves the lists before it new
    // and the rest as they were, sets "The saved servers could not be read: …" and skips `onLoaded`.
    QFuture<void> reload();

    // A non-empty `secret` goes into the keyring first, under the profile's reference or a new one
    // ("profile-" and the id), which the stored profile then carries; an empty or absent one leaves the
    // keyring alone. Then the profile is stored and the model reloaded. Gives whether the profile was stored;
    // when not, the message says why ("The server could not be saved: …") and the keyring, the store and the
    // baselines are as before, except that a move to another server drops the profile's baselines first.
    QFuture<bool> save(ConnectionProfile profile, std::optional<std::string> secret);

    // Removes the profile, with its saved secret when asked and no other profile shares the reference; then
    // reloads. The failures keep the profile (and the secret) and set the message.
    QFuture<void> remove(const ConnectionProfile &profile, SavedSecret secret);

    // The profiles whose name, or else host, contains the filter (NFC, case-folded, accents kept, the filter
    // as typed); all of them for an empty filter. In list order.
    std::vector<ConnectionProfile> filteredProfiles() const;
    // The filtered profiles of the group, or those without a group for none.
    std::vector<ConnectionProfile> profilesInGroup(const std::optional<Uuid> &groupID) const;
    std::vector<FavoritePath> favoritesForProfile(const Uuid &profileID) const;

    // Stores a new group last in the order (its name as given), then reloads; a store failure is not
    // reported.
    QFuture<void> addGroup(const std::string &name);

    // The sidebar's direct writes: each runs one store call, drops its failure (the lists then show what the
    // store holds) and reloads. Removing a group leaves its servers in place without a group; a move
    // changes the profile's group alone, whatever else another writer stored meanwhile.
    QFuture<void> removeGroup(const Uuid &groupID);
    QFuture<void> moveToGroup(const Uuid &profileID, const std::optional<Uuid> &groupID);
    QFuture<void> forgetFavorite(const Uuid &favoriteID);

    // Reads an import file against the ids of the saved profiles. Stores nothing and sets no message.
    QFuture<ImportPreviewResult> previewImport(QByteArray data);
    // Stores each profile merged with the saved one of the same id (failures passed over), reloads, and sets
    // the message to how many were given and how many still need a secret entered.
    QFuture<void> importProfiles(std::vector<ConnectionProfile> profiles);

    // `imported` with what `saved` (the profile of the same id) keeps: its group and local folder when the
    // import has none, and, only while the endpoint and user name stay the same, its saved secret's
    // reference, key file and CA file when the import has none, its consent to plain FTP and to remote
    // commands. A re-import that points at another server inherits no secret, key, CA file or consent.
    static ConnectionProfile mergeImported(const ConnectionProfile &imported,
                                           const std::optional<ConnectionProfile> &saved);

signals:
    void profilesChanged();
    void groupsChanged();
    void favoritesChanged();
    void filterChanged();
    void messageChanged();

private:
    struct Loaded;

    void apply(Loaded loaded);
    void setProfiles(std::vector<ConnectionProfile> profiles);
    // Whether the profile still needs a password (or a key file) entered before it can sign in.
    static bool needsSecret(const ConnectionProfile &profile);
    // Says how many of `count` servers were imported and which of `ids` still need their secret, and follows
    // those until each is set up.
    void tellImported(int count, const std::vector<Uuid> &ids);
    void setGroups(std::vector<BookmarkGroup> groups);
    void setFavorites(std::vector<FavoritePath> favorites);
    // Runs `write` on the stores in the background, drops its failure and reloads.
    QFuture<void> writeThenReload(std::function<void(const ProfileStores &)> write);
    // Reloads, then finishes `promise` with `value` (none for QFuture<void>).
    template <typename T, typename... Value>
    void reloadThenFinish(std::shared_ptr<T> promise, Value... value);

    ProfileStores stores_;
    std::vector<ConnectionProfile> profiles_;
    std::vector<BookmarkGroup> groups_;
    std::vector<FavoritePath> favorites_;
    QString filter_;
    std::optional<QString> message_;
    // The import's message while it is followed, and the imported servers still to be set up.
    std::optional<QString> importMessage_;
    std::vector<Uuid> awaitingSetUp_;
    std::function<void(const std::vector<ConnectionProfile> &)> onLoaded_;
    Generation reloads_;
};

} // namespace corvane
