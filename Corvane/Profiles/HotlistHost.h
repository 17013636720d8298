#pragma once

// The main window's side of the "Go to" sheet: what it hands the sheet from the application model, and what
// the sheet's actions do there. GUI thread only.

class QWidget;

namespace corvane {

class AppModel;
class HotlistSheet;

// A hotlist on `window` over the model's server and local favourites and the focused pane's recent folders,
// following the favourites while it shows:
// - adding takes the focused pane: one on this computer is kept at once, one on a server in the background;
//   either way the answer (none included) goes to the model's operation failure;
// - a local favourite opens in the focused pane through AppModel::openLocalFavorite, a recent folder by the
//   focused pane's own navigation, a server favourite through AppModel::openServerFavorite.
HotlistSheet *makeHotlistSheet(AppModel &model, QWidget *window);

} // namespace corvane
