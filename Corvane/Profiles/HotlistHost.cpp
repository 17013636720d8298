/*
 * Builds the "Go to" sheet and ties it to the application model. The sheet gets copies of the
 * three lists and a set of callbacks that act on the model; changes to the favourites flow back
 * through signals, so a removal made in the sheet shows there once the model reports it.
 */
#include "Corvane/Profiles/HotlistHost.h"

#include "Corvane/AppMessages.h"
#include "Corvane/AppModel.h"
#include "Corvane/PaneSides.h"
#include "Corvane/Profiles/HotlistSheet.h"
#include "Corvane/Profiles/ProfilesModel.h"
#include "Corvane/RemoteEdit/RemoteEditController.h"
#include "TransferCore/Bookmarks/FavoritePath.h"

#include <QPointer>

namespace corvane {

HotlistSheet *makeHotlistSheet(AppModel &model, QWidget *window)
{
    // The callbacks live in the sheet, which may outlast the model, so they hold a guarded pointer
    // and do nothing once the model is gone.
    QPointer<AppModel> app = &model;
    HotlistSheet::Actions actions;
    actions.profileName = [app](const Uuid &profileID) {
        return app ? app->remoteEditing().serverName(profileID) : AppModel::tr("a server");
    };
    actions.addCurrent = [app] {
        if (!app)
            return;
        PaneModel &pane = app->sides().focusedPane();
        if (!pane.profile()) {
            app->messages().setMessage(AppMessage::operationFailure, app->addLocalFavorite(pane));
            return;
        }
        // With the model as context, the answer is handled on the model's thread, even if the
        // sheet has closed by then.
        app->addServerFavorite(pane).then(app, [app](std::optional<QString> answer) {
            if (app)
                app->messages().setMessage(AppMessage::operationFailure, std::move(answer));
        });
    };
    actions.removeLocal = [app](const std::string &path) {
        if (app)
            app->removeLocalFavorite(path);
    };
    actions.openFavorite = [app](const FavoritePath &favorite) {
        if (app)
            app->openServerFavorite(favorite);
    };
    actions.openLocal = [app](const std::string &path) {
        if (app)
            app->openLocalFavorite(path);
    };
    actions.openRecent = [app](const std::string &path) {
        if (app)
            app->sides().focusedPane().navigate(path);
    };

    // The recent folders are a snapshot from this moment: no connection below refreshes them.
    auto *sheet = new HotlistSheet(
        {model.profiles().favorites(), model.localFavorites(), model.sides().focusedPane().recentLocations()},
        std::move(actions), window);
    // The sheet is the context of both connections, so they end with it.
    QObject::connect(&model.profiles(), &ProfilesModel::favoritesChanged, sheet,
                     [sheet, app] { sheet->setFavorites(app->profiles().favorites()); });
    QObject::connect(app, &AppModel::changed, sheet, [sheet, app](AppModel::Field field) {
        if (field == AppModel::Field::localFavorites)
            sheet->setLocalFavorites(app->localFavorites());
    });
    return sheet;
}

} // namespace corvane
