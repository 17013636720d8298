#pragma once

// Favourite folders: local favourites kept in the settings as one array of paths in the order they were
// added, server favourites kept in the profile store beside their profile, and the ways both are opened
// again.
//
// Lives on the GUI thread; every member is called there and returns at once. The texts of a refusal are
// given back to the caller, which shows them. Observation: a setter stores silently an equal value and
// otherwise emits changed(field) once the new value is in place. The models given must outlive the
// controller.

#include <QFuture>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

class PaneModel;
class PaneSides;
class ProfilesModel;
class SQLiteProfileStore;
class ServersController;
class UserDefaults;
struct FavoritePath;

class FavoritesController : public QObject {
    Q_OBJECT
public:
    enum class Field {
        localFavorites,
    };
    Q_ENUM(Field)

    // The settings key of the favourite local folders.
    static constexpr std::string_view localFavoritesKey = "localFavorites";

    // Reads the local favourites from the settings (none unless every element is a text).
    FavoritesController(UserDefaults &settings, ProfilesModel &profiles,
                        std::shared_ptr<SQLiteProfileStore> store, PaneSides &sides,
                        ServersController &servers, QObject *parent = nullptr);
    ~FavoritesController() override;

    const std::vector<std::string> &localFavorites() const { return localFavorites_; }

    // Keeps the folder `pane` shows as the last local favourite and writes the whole list to the settings.
    // Gives the text to show when it is refused, none when kept: a server pane, the inside of an archive or a
    // flat listing gives "Only an ordinary folder on this computer can be kept as a local favourite.", a
    // folder kept already "<path> is already a local favourite.". Does not wait.
    std::optional<QString> addLocalFavorite(const PaneModel &pane);
    // Drops every local favourite equal to `path` (exact text) and writes the list back, also when none was.
    void removeLocalFavorite(const std::string &path);
    // Keeps the server folder `pane` shows as a favourite of its profile, labelled with the folder's last
    // component (the profile's name when that is empty), paired with the left side's current folder when
    // that side is on this computer. Gives the text to show, none when stored or when `pane` is on this
    // computer: "<folder> is already a favourite of <server>." when the profile has it already (nothing is
    // stored), "The favourite could not be saved: <error>" when the store refuses it. The store write runs
    // on the background helper, then the profiles are reloaded; adds run one after another, so the second
    // of two quick presses sees the first one's favourite. Finishes on the GUI thread.
    QFuture<std::optional<QString>> addServerFavorite(PaneModel &pane);
    // Whether the server folder `pane` shows is a favourite of its profile, as the profiles last loaded
    // say; false for a pane on this computer.
    bool isServerFavorite(const PaneModel &pane) const;
    // Shows a server favourite: the saved profile it belongs to (nothing when none is saved) is opened as
    // ServersController::openProfile does unless the right side's current tab already shows it, then that
    // tab goes to the favourite's server folder and, when the favourite pairs a local folder and the left
    // side's current tab shows a plain folder of this computer, that tab goes there too. Stops after a
    // connection that leaves the right side elsewhere. Finishes on the GUI thread when done; never fails.
    QFuture<void> openServerFavorite(const FavoritePath &favorite);
    // Shows a local favourite in the focused pane; a pane on a server is first brought back to this
    // computer as disconnecting does, so the path is never looked up on the server. Finishes once listed.
    QFuture<void> openLocalFavorite(const std::string &path);

signals:
    void changed(corvane::FavoritesController::Field field);

private:
    void setLocalFavorites(std::vector<std::string> folders);

    UserDefaults &settings_;
    ProfilesModel &profiles_;
    std::shared_ptr<SQLiteProfileStore> store_;
    PaneSides &sides_;
    ServersController &servers_;
    std::vector<std::string> localFavorites_;
    // The last server favourite add asked for; the next one starts once it is done.
    QFuture<void> lastFavoriteAdd_;
};

} // namespace corvane
