/*
 * Builds the hotlist sheet and wires it to the models. The sheet gets its first lists and a set of
 * actions; the actions call back into the models, and two connections feed later changes of the
 * favourites into the sheet. The actions share one guarded pointer to the favourites and test it
 * on each run before they touch a model.
 */
#include "Corvane/MainWindow/HotlistHost.h"

#include "Corvane/Pane/PaneModel.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Profiles/FavoritesController.h"
#include "Corvane/Profiles/HotlistSheet.h"
#include "Corvane/Profiles/ProfilesModel.h"
#include "Corvane/RemoteEdit/RemoteEditController.h"
#include "Corvane/Shared/AppMessages.h"
#include "TransferCore/Bookmarks/FavoritePath.h"

#include <QPointer>

namespace corvane {

HotlistSheet *makeHotlistSheet(HotlistModels models, QWidget *window)
{
    // The favourites go with the models they reach: an action that finds them gone does nothing.
    QPointer<FavoritesController> favorites = &models.favorites;
    HotlistSheet::Actions actions;
    actions.profileName = [favorites, &remoteEditing = models.remoteEditing](const Uuid &profileID) {
        return favorites ? remoteEditing.serverName(profileID) : RemoteEditController::tr("a server");
    };
    actions.addCurrent = [favorites, &sides = models.sides, &messages = models.messages] {
        if (!favorites)
            return;
        // Looked up when the action runs, so it is the pane focused then, not the one focused when
        // the sheet was made.
        PaneModel &pane = sides.focusedPane();
        if (!pane.profile()) {
            messages.setMessage(AppMessage::operationFailure, favorites->addLocalFavorite(pane));
            return;
        }
        // The answer comes later, perhaps after the controller has gone. As the context object,
        // the controller has the continuation run in its own thread; the test inside guards the
        // use of `messages`.
        favorites->addServerFavorite(pane).then(
            favorites, [favorites, &messages](std::optional<QString> answer) {
                if (favorites)
                    messages.setMessage(AppMessage::operationFailure, std::move(answer));
            });
    };
    actions.removeLocal = [favorites](const std::string &path) {
        if (favorites)
            favorites->removeLocalFavorite(path);
    };
    actions.openFavorite = [favorites](const FavoritePath &favorite) {
        if (favorites)
            favorites->openServerFavorite(favorite);
    };
    actions.openLocal = [favorites](const std::string &path) {
        if (favorites)
            favorites->openLocalFavorite(path);
    };
    actions.openRecent = [favorites, &sides = models.sides](const std::string &path) {
        if (favorites)
            sides.focusedPane().navigation().navigate(path);
    };

    // The recent places are read once, from the pane focused now; the two lists of favourites are
    // followed below.
    auto *sheet = new HotlistSheet({models.profiles.favorites(), models.favorites.localFavorites(),
                                    models.sides.focusedPane().navigation().recentLocations()},
                                   std::move(actions), window);
    // With the sheet as context, this connection and the next end when it is deleted, so the plain
    // `sheet` pointer they capture is valid whenever they run.
    QObject::connect(&models.profiles, &ProfilesModel::favoritesChanged, sheet,
                     [sheet, &profiles = models.profiles] { sheet->setFavorites(profiles.favorites()); });
    QObject::connect(favorites, &FavoritesController::changed, sheet,
                     [sheet, favorites](FavoritesController::Field field) {
                         if (field == FavoritesController::Field::localFavorites)
                             sheet->setLocalFavorites(favorites->localFavorites());
                     });
    return sheet;
}

} // namespace corvane
