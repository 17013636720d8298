/*
 * Keeps and reopens favourite folders of this computer and of servers. Local ones live in a list
 * held here, written to the settings by each accepted add and each removal; server ones go to the
 * profile store and are read back through the profiles model. Server adds form a chain through
 * lastFavoriteAdd_, so that one starts when the one before has finished. Opening a favourite moves
 * the panes in steps joined by futures, and the steps check again that their target is still
 * there.
 */
#include "Corvane/Profiles/FavoritesController.h"

#include "Corvane/Pane/PaneFlatView.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Pane/PaneTabsModel.h"
#include "Corvane/Profiles/ProfilesModel.h"
#include "Corvane/Profiles/ServersController.h"
#include "Corvane/Threads/Background.h"
#include "Corvane/Threads/FutureSteps.h"
#include "Platform/UserDefaults.h"
#include "SQLiteStore/SQLiteProfileStore.h"
#include "TransferCore/Bookmarks/FavoritePath.h"
#include "TransferCore/Profiles/ConnectionProfile.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace corvane {

namespace {

// Wraps an answer known at once in a finished future, for paths that have nothing to wait for.
QFuture<std::optional<QString>> answered(std::optional<QString> text)
{
    return QtFuture::makeReadyFuture(std::move(text));
}

} // namespace

// lastFavoriteAdd_ starts as a finished future, so the first server add has nothing to wait for.
FavoritesController::FavoritesController(UserDefaults &settings, ProfilesModel &profiles,
                                         std::shared_ptr<SQLiteProfileStore> store, PaneSides &sides,
                                         ServersController &servers, QObject *parent)
    : QObject(parent), settings_(settings), profiles_(profiles), store_(std::move(store)), sides_(sides),
      servers_(servers), localFavorites_(settings.textArray(localFavoritesKey)),
      lastFavoriteAdd_(QtFuture::makeReadyFuture())
{}

FavoritesController::~FavoritesController() = default;

// Changes the list in memory and announces it; writing the settings is left to the callers. They
// write after this returns, so a slot connected directly to changed still finds the old array in
// the settings and should read localFavorites() instead.
void FavoritesController::setLocalFavorites(std::vector<std::string> folders)
{
    if (folders == localFavorites_)
        return;
    localFavorites_ = std::move(folders);
    emit changed(Field::localFavorites);
}

std::optional<QString> FavoritesController::addLocalFavorite(const PaneModel &pane)
{
    if (pane.profile() || pane.beforeArchive() || pane.flat().title())
        return tr("Only an ordinary folder on this computer can be kept as a local favourite.");
    const std::string &folder = pane.location();
    // Compared as exact text, so two spellings of one folder count as two favourites.
    if (std::ranges::find(localFavorites_, folder) != localFavorites_.end())
        return tr("%1 is already a local favourite.").arg(QString::fromStdString(folder));
    std::vector<std::string> folders = localFavorites_;
    folders.push_back(folder);
    setLocalFavorites(std::move(folders));
    settings_.set(localFavoritesKey, localFavorites_);
    return std::nullopt;
}

void FavoritesController::removeLocalFavorite(const std::string &path)
{
    std::vector<std::string> folders = localFavorites_;
    std::erase(folders, path);
    setLocalFavorites(std::move(folders));
    settings_.set(localFavoritesKey, localFavorites_);
}

// Two promises are at work: done carries the text to the caller, stored tells the next add that it
// may start. Every path inside the chained step must end in finish, or the caller and all later
// adds would wait for ever.
QFuture<std::optional<QString>> FavoritesController::addServerFavorite(PaneModel &pane)
{
    if (!pane.profile())
        return answered(std::nullopt);
    // What the panes show now, whatever they do while an earlier add is still being stored.
    const ConnectionProfile profile = *pane.profile();
    const std::string folder = pane.location();
    const PaneModel &left = sides_.left().currentTab();
    const std::optional<std::string> localFolder =
        left.isRemote() ? std::nullopt : std::optional<std::string>(left.location());

    auto done = startedPromise<std::optional<QString>>();
    auto stored = startedPromise();
    // Puts this add at the end of the chain and takes out the one before it. With two quick
    // presses, the second gets the first one's future as previous and waits for it.
    const QFuture<void> previous = std::exchange(lastFavoriteAdd_, stored->future());
    const auto finish = [done, stored](std::optional<QString> text) {
        done->addResult(std::move(text));
        done->finish();
        stored->finish();
    };
    whenFinished(previous, this, [this, profile, folder, localFolder, finish] {
        // Looked up here and not when the add was asked for, because an earlier add may have
        // stored the same folder in the meantime.
        const std::vector<FavoritePath> kept = profiles_.favoritesForProfile(profile.id());
        if (std::ranges::find(kept, folder, &FavoritePath::remotePath) != kept.end()) {
            // Assembled here, not looked up: the one text of favourites that is never translated.
            finish(QString::fromStdString(folder + " is already a favourite of " + profile.name + "."));
            return;
        }
        std::string label = lastPathComponent(folder);
        if (label.empty())
            label = profile.name;
        const FavoritePath favorite{Uuid::random(), profile.id(), std::move(label), folder, localFolder};
        // The job holds its own share of the store, so the store outlives the write even if the
        // controller goes first.
        runInBackground(
            this, [store = store_, favorite](std::stop_token) { store->saveFavorite(favorite); },
            [this, finish](const Outcome<void> &saved) {
                std::optional<QString> refusal;
                if (!saved.succeeded())
                    refusal = tr("The favourite could not be saved: ") +
                              QString::fromStdString(saved.error().message());
                // finish waits for the reload, after a failure too: the next add checks for
                // duplicates in the reloaded profiles, and would miss this favourite if it started
                // sooner.
                whenFinished(profiles_.reload(), this, [finish, refusal] { finish(refusal); });
            });
    });
    return done->future();
}

bool FavoritesController::isServerFavorite(const PaneModel &pane) const
{
    if (!pane.profile())
        return false;
    // Profile and path must both match, since the same path on two servers makes two different
    // favourites.
    return std::ranges::any_of(profiles_.favorites(), [&](const FavoritePath &favorite) {
        return favorite.profileID == pane.profile()->id() && favorite.remotePath == pane.location();
    });
}

// The server side goes first and the local side follows once that navigation has ended. The
// returned future finishes on the early exits as well, without telling whether the favourite was
// reached.
QFuture<void> FavoritesController::openServerFavorite(const FavoritePath &favorite)
{
    auto done = startedPromise();
    const auto &saved = profiles_.profiles();
    const auto profile = std::ranges::find(saved, favorite.profileID, &ConnectionProfile::id);
    if (profile == saved.end()) {
        done->finish();
        return done->future();
    }
    // Asked twice: before connecting, to skip a needless connection, and after it, since the
    // connection may have failed or the user may have switched tabs.
    const auto showsServer = [this, id = favorite.profileID] {
        const auto &shown = sides_.right().currentTab().profile();
        return shown && shown->id() == id;
    };
    // Holds a copy of the favourite, because it may run long after the caller's reference is gone.
    const auto goThere = [this, favorite, showsServer, done] {
        if (!showsServer()) {
            done->finish();
            return;
        }
        QFuture<void> remote = sides_.right().currentTab().navigation().navigate(favorite.remotePath);
        PaneModel &local = sides_.left().currentTab();
        if (favorite.localPath && isOnLocalDisk(local)) {
            // The local tab is chosen before the wait and may be closed during it, hence the
            // guarded pointer.
            whenFinished(remote, this, [local = QPointer<PaneModel>(&local), favorite, done] {
                if (!local) {
                    done->finish();
                    return;
                }
                whenFinished(local->navigation().navigate(*favorite.localPath), local,
                             [done] { done->finish(); });
            });
            return;
        }
        whenFinished(remote, this, [done] { done->finish(); });
    };
    if (showsServer())
        goThere();
    else
        whenFinished(servers_.openProfile(*profile), this, goThere);
    return done->future();
}

QFuture<void> FavoritesController::openLocalFavorite(const std::string &path)
{
    // The pane is picked once; moving the focus while the server is being left does not change
    // where the folder opens.
    PaneModel &pane = sides_.focusedPane();
    if (!pane.isRemote())
        return pane.navigation().navigate(path);
    auto done = startedPromise();
    whenFinished(ServersController::returnPaneToThisMac(pane), this,
                 [pane = QPointer<PaneModel>(&pane), path, done] {
                     // The pane may have been closed while it was being brought back; the future
                     // then finishes with nothing shown.
                     if (!pane) {
                         done->finish();
                         return;
                     }
                     whenFinished(pane->navigation().navigate(path), pane, [done] { done->finish(); });
                 });
    return done->future();
}

} // namespace corvane
