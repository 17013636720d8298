#pragma once

// The main window's side of the "Go to" sheet: what it hands the sheet from the favourites and the focused
// pane, and what the sheet's actions do there. GUI thread only.

class QWidget;

namespace corvane {

class AppMessages;
class FavoritesController;
class HotlistSheet;
class PaneSides;
class ProfilesModel;
class RemoteEditController;

// What a hotlist reaches; each outlives the sheet's window.
struct HotlistModels {
    FavoritesController &favorites;
    ProfilesModel &profiles;
    PaneSides &sides;
    AppMessages &messages;
    // Names the servers of the favourites.
    RemoteEditController &remoteEditing;
};

// A hotlist on `window` over the server and local favourites and the focused pane's recent folders,
// following the favourites while it shows:
// - adding takes the focused pane: one on this computer is kept at once, one on a server in the background;
//   either way the answer (none included) goes to the operation failure;
// - a local favourite opens in the focused pane through FavoritesController::openLocalFavorite, a recent
//   folder by the focused pane's own navigation, a server favourite through openServerFavorite.
HotlistSheet *makeHotlistSheet(HotlistModels models, QWidget *window);

} // namespace corvane
