/*
 * Holds the saved servers, groups and favourites in memory, together with a name filter and one
 * message for the user, and emits a change signal when a new value differs from the old. Blocking
 * work runs through runInBackground on a copy of the shared stores, and the answer callbacks then
 * update the model. A write does not edit the in-memory lists itself: after it, reload reads the
 * stores again and apply hands the results to the setters. A failed save or removal leaves the
 * lists alone and sets the message instead. An import also remembers which servers still need a
 * password or key, and setProfiles uses that to withdraw the import's message.
 */
#include "Corvane/Profiles/ProfilesModel.h"

#include "Corvane/Shared/CountWords.h"
#include "Corvane/Threads/FutureSteps.h"
#include "KeychainStore/KeychainCredentialStore.h"
#include "SQLiteStore/SQLiteProfileStore.h"
#include "SQLiteStore/SQLiteStateStore.h"
#include "TransferCore/Profiles/ProfileImporter.h"
#include "TransferCore/UnicodeText.h"

#include <algorithm>
#include <exception>
#include <unordered_set>

namespace corvane {

namespace {

// The text of what stopped a background call: its own failure, or the error it threw.
template <typename T> std::string failureText(const Outcome<T> &outcome)
{
    // Empty for a call that succeeded, so callers check succeeded() first and do not read an empty
    // text as a failure.
    return outcome.succeeded() ? std::string() : outcome.error().message();
}

// Stores `value` in `field` and says whether that changed it.
template <typename T> bool replaced(T &field, T value)
{
    // An equal value leaves the field untouched and returns false. The setters emit only on true,
    // so a reload that finds nothing new causes no signal.
    if (value == field)
        return false;
    field = std::move(value);
    return true;
}

// `foldedPart` must already be folded with foldedNameKey; only `text` is folded here, which lets a
// search fold its filter once for the whole list.
bool containsFolded(const std::string &text, const std::string &foldedPart)
{
    return foldedNameKey(text).find(foldedPart) != std::string::npos;
}

} // namespace

// What one background reload managed to read. Each part is optional because the reads run in turn
// and the first that throws ends them: if the groups fail, `profiles` is set, `groups` and
// `favorites` are empty and `failure` holds the reason.
struct ProfilesModel::Loaded {
    std::optional<std::vector<ConnectionProfile>> profiles;
    std::optional<std::vector<BookmarkGroup>> groups;
    std::optional<std::vector<FavoritePath>> favorites;
    std::optional<std::string> failure;
};

// The one SQLite store serves as both the profile store and the bookmark store, so the same
// pointer fills the first two members.
ProfilesModel::ProfilesModel(std::shared_ptr<SQLiteProfileStore> store,
                             std::shared_ptr<SQLiteStateStore> baselines, QObject *parent)
    : ProfilesModel(ProfileStores{store, store, std::move(baselines),
                                  std::make_shared<KeychainCredentialStore>(keyringService)},
                    parent)
{}

ProfilesModel::ProfilesModel(ProfileStores stores, QObject *parent)
    : QObject(parent), stores_(std::move(stores))
{}

void ProfilesModel::setFilter(const QString &filter)
{
    if (replaced(filter_, filter))
        emit filterChanged();
}

void ProfilesModel::setMessage(std::optional<QString> message)
{
    if (replaced(message_, std::move(message)))
        emit messageChanged();
}

void ProfilesModel::setOnLoaded(std::function<void(const std::vector<ConnectionProfile> &)> onLoaded)
{
    onLoaded_ = std::move(onLoaded);
}

void ProfilesModel::setProfiles(std::vector<ConnectionProfile> profiles)
{
    if (!replaced(profiles_, std::move(profiles)))
        return;
    // Emitted before the import's bookkeeping below, so the list is already the new one while the
    // message may still be the import's.
    emit profilesChanged();
    // The import's message tells of servers still to set up: once none is left (each set up or removed),
    // it goes.
    if (!importMessage_)
        return;
    // A server leaves the waiting list when it is gone from the profiles or no longer lacks its
    // credential. With two waiting, giving one a password leaves one, and the message stays;
    // removing the other empties the list.
    std::erase_if(awaitingSetUp_, [this](const Uuid &id) {
        const auto saved = std::ranges::find(profiles_, id, &ConnectionProfile::id);
        return saved == profiles_.end() || !needsSecret(*saved);
    });
    if (!awaitingSetUp_.empty())
        return;
    // Another message may have replaced the import's in the meantime; comparing the texts keeps
    // that newer one on show.
    if (message_ == importMessage_)
        setMessage(std::nullopt);
    importMessage_.reset();
}

// Tells whether the profile lacks what its sign-in method relies on: a credential reference for a
// password, a key path for a private key. A key's missing passphrase does not count, and the two
// remaining methods need nothing stored.
bool ProfilesModel::needsSecret(const ConnectionProfile &profile)
{
    switch (profile.authMethod) {
    case AuthMethod::password:
        return !profile.credentialRef;
    case AuthMethod::privateKey:
        return !profile.privateKeyPath;
    case AuthMethod::keyboardInteractive:
    case AuthMethod::agent:
        break;
    }
    return false;
}

// Call this after the reload that follows an import, because the ids are looked up in profiles_.
// The list of waiting servers starts afresh, so it replaces that of an earlier import.
void ProfilesModel::tellImported(int count, const std::vector<Uuid> &ids)
{
    awaitingSetUp_.clear();
    for (const Uuid &id : ids) {
        const auto saved = std::ranges::find(profiles_, id, &ConnectionProfile::id);
        if (saved != profiles_.end() && needsSecret(*saved))
            awaitingSetUp_.push_back(id);
    }
    constexpr const char *context = "ProfilesModel";
    QString text = CountWords::counted(context, count, "%1 server imported.", "%1 servers imported.");
    const auto awaiting = static_cast<std::int64_t>(awaitingSetUp_.size());
    // Three endings are possible. One server imported and waiting gives "It still needs"; three of
    // three gives "Each still needs"; two of three gives "2 of them still need". With none
    // waiting, the count stands alone.
    if (awaiting > 0 && awaiting == count)
        text += QLatin1Char(' ') + (count == 1 ? tr("It still needs its password or key entered.")
                                               : tr("Each still needs its password or key entered."));
    else if (awaiting > 0)
        text += QLatin1Char(' ') +
                CountWords::counted(context, awaiting, "%1 of them still needs its password or key entered.",
                                    "%1 of them still need their password or key entered.");
    setMessage(text);
    // Remembered only while some server waits. Otherwise setProfiles has nothing to withdraw, and
    // the message stays until another replaces it.
    importMessage_ = awaitingSetUp_.empty() ? std::nullopt : std::optional<QString>(text);
}

void ProfilesModel::setGroups(std::vector<BookmarkGroup> groups)
{
    if (replaced(groups_, std::move(groups)))
        emit groupsChanged();
}

void ProfilesModel::setFavorites(std::vector<FavoritePath> favorites)
{
    if (replaced(favorites_, std::move(favorites)))
        emit favoritesChanged();
}

QFuture<void> ProfilesModel::reload()
{
    auto promise = startedPromise<void>();
    // Reloads may overlap, and each takes a new ticket. If a second starts before the first
    // answers, the first is no longer current and its older lists are dropped.
    const std::int64_t ticket = reloads_.advance();
    // The worker captures a copy of the stores, not the model, so the shared pointers keep them
    // alive for as long as the read lasts.
    runInBackground(
        this,
        [stores = stores_](std::stop_token) {
            Loaded loaded;
            try {
                loaded.profiles = stores.profiles->loadProfiles();
                loaded.groups = stores.bookmarks->loadGroups();
                loaded.favorites = stores.bookmarks->loadFavorites(std::nullopt);
            } catch (const std::exception &error) {
                loaded.failure = error.what();
            }
            return loaded;
        },
        [this, promise, ticket](Outcome<Loaded> outcome) {
            if (reloads_.isCurrent(ticket)) {
                Loaded loaded;
                if (outcome.succeeded())
                    loaded = std::move(outcome.value());
                else
                    loaded.failure = failureText(outcome);
                apply(std::move(loaded));
            }
            // Finishes for a superseded reload too, so that whoever waits on this future is not
            // left hanging; the lists then come from the newer reload.
            promise->finish();
        });
    return promise->future();
}

// Parts that were read are applied even when a later one failed, and a part that is missing keeps
// its present list. The onLoaded_ callback runs only after a complete read, but then even if
// nothing changed.
void ProfilesModel::apply(Loaded loaded)
{
    if (loaded.profiles)
        setProfiles(std::move(*loaded.profiles));
    if (loaded.groups)
        setGroups(std::move(*loaded.groups));
    if (loaded.favorites)
        setFavorites(std::move(*loaded.favorites));
    if (loaded.failure) {
        setMessage(tr("The saved servers could not be read: ") + QString::fromStdString(*loaded.failure));
        return;
    }
    if (onLoaded_)
        onLoaded_(profiles_);
}

// Reloads first and then finishes `promise` with the given values. With no value the fold expands
// to nothing, which is what a void promise needs.
template <typename T, typename... Value>
void ProfilesModel::reloadThenFinish(std::shared_ptr<T> promise, Value... value)
{
    reload().then(this, [promise, value...] {
        (promise->addResult(value), ...);
        promise->finish();
    });
}

QFuture<bool> ProfilesModel::save(ConnectionProfile profile, std::optional<std::string> secret)
{
    auto promise = startedPromise<bool>();
    TypedSecret typed;
    // Moves the typed text into a holder that zeroes its memory, and wipes the string it came
    // from, before anything goes to the background.
    if (secret)
        typed = TypedSecret(*secret);
    runInBackground(
        this,
        [stores = stores_, profile = std::move(profile), typed = std::move(typed)](std::stop_token) mutable {
            return ProfileWrites::save(stores, std::move(profile), std::move(typed));
        },
        [this, promise](const Outcome<std::optional<std::string>> &outcome) {
            const std::optional<std::string> failure =
                outcome.succeeded() ? outcome.value() : failureText(outcome);
            if (!failure) {
                // The result true is added only once the reload has finished. Should that reload
                // fail, it sets its own message and the result is still true, since the profile
                // was stored.
                reloadThenFinish(promise, true);
                return;
            }
            setMessage(tr("The server could not be saved: ") + QString::fromStdString(*failure));
            promise->addResult(false);
            promise->finish();
        });
    return promise->future();
}

QFuture<void> ProfilesModel::remove(const ConnectionProfile &profile, SavedSecret secret)
{
    std::optional<CredentialRef> secretToRemove;
    if (secret == SavedSecret::remove && profile.credentialRef) {
        // Several profiles may carry the same credential reference. If another one does, the
        // secret stays and only the server is removed, because deleting it would take away the
        // other server's sign-in.
        const bool shared = std::ranges::any_of(profiles_, [&](const ConnectionProfile &other) {
            return other.id() != profile.id() && other.credentialRef == profile.credentialRef;
        });
        if (shared)
            setMessage(tr("The password was kept: another server uses the same saved credential."));
        else
            secretToRemove = profile.credentialRef;
    }
    auto promise = startedPromise<void>();
    runInBackground(
        this,
        [stores = stores_, id = profile.id(), secretToRemove](std::stop_token) {
            return ProfileWrites::remove(stores, id, secretToRemove);
        },
        [this, promise](const Outcome<std::optional<ProfileWrites::RemovalFailure>> &outcome) {
            std::optional<ProfileWrites::RemovalFailure> failure;
            // A background call that failed as a whole names no stage, so it is reported as a
            // store failure with the general message.
            if (!outcome.succeeded())
                failure =
                    ProfileWrites::RemovalFailure{ProfileWrites::RemovalStage::store, failureText(outcome)};
            else
                failure = outcome.value();
            if (!failure) {
                reloadThenFinish(promise);
                return;
            }
            const QString description = QString::fromStdString(failure->description);
            if (failure->stage == ProfileWrites::RemovalStage::keyring)
                setMessage(
                    tr("The saved password could not be removed from the keyring, so the server was not "
                       "removed: ") +
                    description);
            else
                setMessage(tr("The server could not be removed: ") + description);
            // The future carries no result, so a refused removal finishes it just as a successful
            // one does; the message tells them apart.
            promise->finish();
        });
    return promise->future();
}

std::vector<ConnectionProfile> ProfilesModel::filteredProfiles() const
{
    if (filter_.isEmpty())
        return profiles_;
    // The filter matches anywhere in the name or the host, after folding both sides. The order of
    // profiles_ is kept.
    const std::string folded = foldedNameKey(filter_.toStdString());
    std::vector<ConnectionProfile> matching;
    for (const ConnectionProfile &profile : profiles_) {
        if (containsFolded(profile.name, folded) || containsFolded(profile.endpoint.host, folded))
            matching.push_back(profile);
    }
    return matching;
}

// Works on the filtered list, so the filter narrows each group as well. A groupID of none selects
// the profiles that belong to no group.
std::vector<ConnectionProfile> ProfilesModel::profilesInGroup(const std::optional<Uuid> &groupID) const
{
    std::vector<ConnectionProfile> inGroup = filteredProfiles();
    std::erase_if(inGroup, [&](const ConnectionProfile &profile) { return profile.groupID != groupID; });
    return inGroup;
}

std::vector<FavoritePath> ProfilesModel::favoritesForProfile(const Uuid &profileID) const
{
    std::vector<FavoritePath> result;
    std::ranges::copy_if(favorites_, std::back_inserter(result),
                         [&](const FavoritePath &favorite) { return favorite.profileID == profileID; });
    return result;
}

// Shared path of the small group and favourite writes: `write` runs in the background and must
// capture its arguments by value, as it outlives the caller's references. The reload follows
// whatever the outcome, so the lists come from the store again.
QFuture<void> ProfilesModel::writeThenReload(std::function<void(const ProfileStores &)> write)
{
    auto promise = startedPromise<void>();
    runInBackground(
        this, [stores = stores_, write = std::move(write)](std::stop_token) { write(stores); },
        [this, promise](const Outcome<void> &) { reloadThenFinish(promise); });
    return promise->future();
}

QFuture<void> ProfilesModel::addGroup(const std::string &name)
{
    // The last value is the number of groups held now: with three loaded, the new one gets 3.
    const BookmarkGroup group{Uuid::random(), name, static_cast<std::int64_t>(groups_.size())};
    return writeThenReload([group](const ProfileStores &stores) { stores.bookmarks->saveGroup(group); });
}

QFuture<void> ProfilesModel::removeGroup(const Uuid &groupID)
{
    return writeThenReload(
        [groupID](const ProfileStores &stores) { stores.bookmarks->deleteGroup(groupID); });
}

QFuture<void> ProfilesModel::moveToGroup(const Uuid &profileID, const std::optional<Uuid> &groupID)
{
    // Only the group assignment is written, through setGroup, so the rest of the stored profile is
    // not overwritten with this model's copy.
    return writeThenReload(
        [profileID, groupID](const ProfileStores &stores) { stores.profiles->setGroup(profileID, groupID); });
}

QFuture<void> ProfilesModel::forgetFavorite(const Uuid &favoriteID)
{
    return writeThenReload(
        [favoriteID](const ProfileStores &stores) { stores.bookmarks->deleteFavorite(favoriteID); });
}

QFuture<ProfilesModel::ImportPreviewResult> ProfilesModel::previewImport(QByteArray data)
{
    auto promise = startedPromise<ImportPreviewResult>();
    // The ids are collected here, before the background call starts, so that the worker does not
    // read profiles_ while the model may be changing it.
    std::unordered_set<Uuid> savedIDs;
    for (const ConnectionProfile &profile : profiles_)
        savedIDs.insert(profile.id());
    runInBackground(
        this,
        [data = std::move(data), savedIDs = std::move(savedIDs)](std::stop_token) -> ImportPreviewResult {
            // The result is either a preview or a text. An import error gives its user message
            // here; another exception travels in the outcome and becomes a text below.
            try {
                return ProfileImporter::preview(std::string_view(data.constData(), data.size()), savedIDs);
            } catch (const ProfileImportError &error) {
                return QString::fromStdString(error.userMessage());
            }
        },
        [promise](const Outcome<ImportPreviewResult> &outcome) {
            promise->addResult(outcome.succeeded()
                                   ? outcome.value()
                                   : ImportPreviewResult(QString::fromStdString(failureText(outcome))));
            promise->finish();
        });
    return promise->future();
}

QFuture<void> ProfilesModel::importProfiles(std::vector<ConnectionProfile> profiles)
{
    auto promise = startedPromise<void>();
    const int count = static_cast<int>(profiles.size());
    std::vector<Uuid> ids;
    for (const ConnectionProfile &imported : profiles)
        ids.push_back(imported.id());
    std::vector<ConnectionProfile> merged;
    for (const ConnectionProfile &imported : profiles) {
        // Merging uses the profiles as held when the import starts. An id not among them passes
        // through unchanged as a new server.
        const auto saved = std::ranges::find(profiles_, imported.id(), &ConnectionProfile::id);
        merged.push_back(mergeImported(
            imported, saved == profiles_.end() ? std::nullopt : std::optional<ConnectionProfile>(*saved)));
    }
    runInBackground(
        this,
        [stores = stores_, merged = std::move(merged)](std::stop_token) {
            return ProfileWrites::storeEach(stores, merged);
        },
        [this, promise, count, ids = std::move(ids)](const Outcome<int> &) {
            // tellImported has to wait for this reload, since it looks for the imported ids in the
            // refreshed list.
            reload().then(this, [this, promise, count, ids] {
                tellImported(count, ids);
                promise->finish();
            });
        });
    return promise->future();
}

// Combines an imported profile with the saved one of the same id. The import wins wherever it has
// a value, and the saved group and local folder fill its gaps even if the server has moved.
ConnectionProfile ProfilesModel::mergeImported(const ConnectionProfile &imported,
                                               const std::optional<ConnectionProfile> &saved)
{
    if (!saved)
        return imported;
    ConnectionProfile merged = imported;
    if (!merged.groupID)
        merged.groupID = saved->groupID;
    if (!merged.localPath)
        merged.localPath = saved->localPath;
    // Must come before the credential lines. If the saved profile uses port 22 and the import says
    // 2222, it is another endpoint, so the saved password reference, key path, CA file and
    // consents are not carried over to it.
    if (ProfileWrites::movesToAnotherAccount(*saved, imported))
        return merged;
    if (!merged.credentialRef)
        merged.credentialRef = saved->credentialRef;
    if (!merged.privateKeyPath)
        merged.privateKeyPath = saved->privateKeyPath;
    if (!merged.caBundlePath)
        merged.caBundlePath = saved->caBundlePath;
    // Unlike the fields above, these two always come from the saved profile for an unmoved server,
    // so importing neither grants nor withdraws a consent already recorded here.
    merged.acknowledgedUnencrypted = saved->acknowledgedUnencrypted;
    merged.allowsRemoteCommands = saved->allowsRemoteCommands;
    return merged;
}

} // namespace corvane
