#pragma once

// The view of one pane tab: the current tab of one side of the main window. From the top: the header, a
// divider, and the body, which holds the banner about unreadable names (while there are some and no flat
// listing shows) over what the pane's content asks for: the listing area (the listing, beside the folder
// tree while the pane shows one), the failure view, a busy indicator, or "This folder is empty". A 2-pixel
// bar in the highlight colour along the top marks the focused pane.
//
// The side's tab strip makes a PaneView afresh for each tab it shows, so the view's own state (the open
// sheet, the entries awaiting a permanent deletion, the failure alert's text, the drop target) starts empty
// with every tab. The strip tells the view whether it is the focused pane through `isFocused`.
//
// Focus and keys: the body takes the keyboard focus for the listing (it is the listing's focus proxy while
// the listing shows, and takes the focus itself otherwise, so keys still reach the pane while it loads or
// is empty); it draws no focus frame. It takes the focus when first shown and whenever `isFocused` changes,
// each time only while the pane is the focused one, so the other pane never takes it that way. A press of a
// mouse button in the body makes this pane the focused one. Key presses whose target lies in the body go
// through the pane's key handlers (Corvane/Panes/PaneKeyHandlers.h) in order before the focused widget sees
// them.
//
// Requests: the pane model asks for sheets and confirmations through its `requested` signal; the view reports
// each request as requestRaised, never a mask request it found when it was made, and serves it
// (PaneViewSheets):
// - A sheet request reads the pane's targets as they are then and, when its condition holds, sets `sheet`;
//   a rename in the full layout edits the name in its row instead. `sheet` shows as a window-modal dialog on
//   the main window: a value of another identity replaces the dialog, none closes it, and the dialog's own
//   closing sets it to none. Confirm actions act on the pane the sheet was opened for, whatever has the focus
//   by then: failures of single-entry operations go back into their sheet, those of a batch rename, an
//   attribute change and a split into the failure alert.
// - The mask request shows the mask sheet while it is set; closing the sheet clears it.
// - A delete request asks first: permanently on a server, inside an archive, or where no Trash serves the
//   folder (looked up on the background helper before the box shows); either way Delete moves the entries
//   to the Trash where there is one. The box outlives the view: its answer still deletes on the pane it was
//   opened for while that pane's tab is open, and then gives the listing the keyboard focus. A request to
//   delete without the Trash shows its confirmation while `pendingPermanentDeletion` holds entries.
// - The failure alert "The operation did not finish" shows while `operationFailure` is set; any close
//   clears it. A locked tab's refusal to leave its folder and a failure to open an archive end there too.
// A result that arrives after its view went is shown in the application's failure alert instead, so that no
// failure is lost. The sheets, the failure alert and the permanent confirmation belong to the view and go
// with it.
//
// GUI thread only.

#include "Corvane/Pane/PaneModel.h"
#include "Corvane/Pane/PaneViewState.h"
#include "Corvane/Panes/PaneKeyHandlers.h"
#include "Corvane/Panes/PaneViewDrops.h"
#include "Corvane/Panes/PaneViewSheets.h"
#include "Corvane/Panes/RowContextMenu.h"
#include "Corvane/Threads/Background.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QMenu;
class QMimeData;
class QSplitter;
class QStackedWidget;

namespace corvane {

class ArrivingList;
class CommandRegistry;
class ListingFailureView;
class MaskSheet;
class PaneHeader;
class PaneRequests;
class PaneSides;
class Preferences;
class ShortcutsModel;
class StylingModel;
class UnreadableNamesBanner;
class VolumesMenuButton;

// What a pane's view reaches, for itself and for the listing area, the header, the row menu and the key
// handlers it makes: the sides (the panes and the focus), the command registry, the panes' requests
// (Corvane/Pane/PaneRequests.h), and what it only shows. Work that belongs to a controller goes through the
// registry or the requests. They must outlive every view made with them.
struct PaneViewModels {
    PaneSides &sides;
    Preferences &preferences;
    ShortcutsModel &shortcuts;
    StylingModel &styling;
    CommandRegistry &commands;
    PaneRequests &requests;
    // The parts that show another feature's models, each made by that feature for the view: the header's
    // volumes menu for `pane`, and the listing's list of transfers arriving in the pane's folder.
    std::function<VolumesMenuButton *(PaneModel &pane)> volumesMenu;
    std::function<ArrivingList *(QWidget *parent)> arrivingList;
};

class PaneView : public QWidget {
    Q_OBJECT
    // Written by the tab strip, which knows the view only as a widget.
    Q_PROPERTY(bool isFocused READ isFocused WRITE setFocused)
public:
    using Sheet = PaneViewSheets::Sheet;
    using TrashLookup = PaneViewSheets::TrashLookup;

    // What the body shows.
    enum class Page { listing, failure, loading, empty };

    using CellDrop = PaneViewDrops::CellDrop;

    // Makes the folder tree's view for the pane's tree model; none leaves the listing alone.
    using FolderTreeView = std::function<QWidget *(PaneModel &pane, PaneFolderTree &tree)>;

    // `pane` and the models must outlive the view.
    PaneView(PaneModel &pane, bool isFocused, const PaneViewModels &models, FolderTreeView folderTree = {},
             QWidget *parent = nullptr);
    ~PaneView() override;

    PaneModel &pane() const { return pane_; }
    bool isFocused() const { return isFocused_; }
    void setFocused(bool focused);

    // -- The view's own state --
    // The sheets, the confirmations and the failure alert.
    PaneViewSheets &sheets() const { return *sheets_; }

    // Whether the keyboard focus is in the body; true moves it there.
    bool listingFocused() const;
    void setListingFocused(bool focused);

    // The handlers the body's key presses go through, in order; the pane's own ones at first.
    const std::vector<PaneKeyHandler> &keyHandlers() const { return keyHandlers_; }
    void setKeyHandlers(std::vector<PaneKeyHandler> handlers);

    // -- Drops (PaneViewDrops) --
    // The body takes drops of files and file contents, always as a copy whatever the modifiers, into the
    // folder row or cell under the pointer, else into the pane's folder.
    PaneViewDrops &drops() const { return *drops_; }

    // -- The row menu (PaneViewRowMenu.cpp) --
    // The context menu of a full-list row (Corvane/Panes/RowContextMenu.h). Reads what the menu needs of the
    // disk for a file of this computer on the background helper, then pops it up at `globalPosition`; a
    // later request, or the view going, drops an earlier one still reading. Its choice runs once.
    void showRowMenu(const RemoteEntry &entry, const QPoint &globalPosition);
    // The menu for `entry` as it would show now, given what was read of the disk. The caller owns it.
    QMenu *makeRowMenu(const RemoteEntry &entry, RowContextMenu::Facts facts);
    // Before a row menu's action: this pane becomes the focused one with the listing focused, and the action
    // works on the marks when the entry is marked, else on the entry alone. False, changing nothing of the
    // marks, when the entry is no longer listed.
    bool prepareContextMenu(const RemoteEntry &entry);
    // The file URLs the row menu's tags act on: `entryUrl` alone while the entry is not marked, else every
    // marked visible entry.
    QList<QUrl> dragURLs(const RemoteEntry &entry, const QUrl &entryUrl) const;

    // -- Parts, for tests and screenshots --
    Page page() const;
    PaneHeader *header() const { return header_; }
    QWidget *body() const { return body_; }
    QWidget *listing() const { return listing_; }
    QWidget *folderTree() const { return folderTree_; }
    QWidget *accentBar() const { return accentBar_; }
    UnreadableNamesBanner *banner() const { return banner_; }
    ListingFailureView *failureView() const { return failureView_; }

signals:
    // The pane asked for an action, or its mask request was set (Request::mask).
    void requestRaised(corvane::PaneRequest request);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    PaneHeader *makeHeader();
    void addContentPages();
    void followModels();
    void paneChanged(PaneModel::Field field);
    void viewStateChanged(PaneViewState::Field field);
    void showContent();
    void showBanner();
    void showFolderTree();
    void takeFocusIfFocused();
    bool isInBody(QObject *object) const;

    PaneModel &pane_;
    PaneViewModels models_;
    RowContextMenu::Models rowMenuModels_;
    FolderTreeView makeFolderTree_;
    bool isFocused_;
    bool hasShown_ = false;

    std::vector<PaneKeyHandler> keyHandlers_;
    Generation rowMenuRequest_; // the row menu whose facts are still wanted
    PaneViewSheets *sheets_;
    PaneViewDrops *drops_;

    PaneHeader *header_;
    QWidget *body_;
    UnreadableNamesBanner *banner_;
    QStackedWidget *content_;
    QSplitter *listingArea_;
    QWidget *listing_;
    QWidget *folderTree_ = nullptr;
    ListingFailureView *failureView_;
    QWidget *accentBar_;
};

} // namespace corvane
