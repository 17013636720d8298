#pragma once

// The listing area of one pane tab, top to bottom: the listing in the pane's layout (in the full layout with
// its column titles above the rows), or a line that says why nothing shows; the place of the arriving
// transfers; a divider; the status footer.
//
// The three layouts share the pane's PaneListingModel and one way of painting an entry's background:
// - full: a table whose first row is ".." while the pane can go up (ParentRowModel);
// - brief: names flowing top to bottom in columns 200 wide, rows 20 high; the number of rows that fit is
//   written to the pane's briefRows;
// - thumbnails: a grid of s + 32 by s + 50 cells (s the thumbnail size, held within 48 to 160), centred; the
//   number of columns is written to the pane's thumbnailColumns. Local files show their picture
//   (ThumbnailLoader) once it is made, and their icon until then.
// The counts are written when their layout comes on screen and whenever they change, never unchanged.
// After the folder or the cursor's entry changes, the listing scrolls on the next turn of the event loop by
// the least amount that shows the cursor's entry whole.
//
// Rename in place (PaneInlineRename): while the pane's inlineRenameName names an entry the full layout shows,
// that entry's name cell holds an InlineRenameEditor (the whole name selected for a folder); the outcome of a
// commit is reported as inlineRenameEnded, none on success.
//
// A secondary click on an entry row of the full layout asks for the row menu (rowMenuRequested); the brief
// and thumbnail layouts have none.
//
// A click in the listing makes this pane the focused one and gives the listing the keyboard focus; a click
// on an entry then moves the cursor (Control toggles the mark, Shift extends the marks), and a double click
// opens it; on ".." it puts the cursor there, and a double click goes to the enclosing folder. Entries of the
// full layout are dragged out of the pane (DragModifier); there a click on a marked entry waits for the
// release, so that a drag of the marks begins with them in place.
//
// GUI thread only.

#include "Corvane/Sheets/InlineRenameEditor.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QAbstractItemView;
class QLabel;
class QListView;
class QStackedWidget;
class QTableView;

namespace corvane {

class ArrivingList;
class DragModifier;
class PaneInlineRename;
class PaneListingModel;
class PaneModel;
class PaneRequests;
class PaneSides;
class PaneStatusFooter;
class ParentRowModel;
class Preferences;
class StylingModel;
class ThumbnailLoader;
struct ListingHighlight;
struct RemoteEntry;

class PaneListingArea : public QWidget {
    Q_OBJECT
public:
    // Makes the list of the transfers arriving in the pane's folder (the queue's), as a child of `parent`.
    using ArrivingListMaker = std::function<ArrivingList *(QWidget *parent)>;

    // What the area reaches besides its pane: the focus and the panes' requests (the folder of the file
    // promises of dragged server files and their failures, a failed rename once the area is gone), the
    // layout's preferences and styling, and the maker of its arriving list.
    struct Models {
        PaneSides &sides;
        PaneRequests &requests;
        Preferences &preferences;
        StylingModel &styling;
        ArrivingListMaker arrivingList;
    };

    // `pane` and the models must outlive the area.
    PaneListingArea(PaneModel &pane, Models models, QWidget *parent = nullptr);
    ~PaneListingArea() override;

    // Whether this pane is the focused side: only then is the cursor outlined.
    void setFocused(bool focused);
    bool isFocused() const;
    // The name of the folder entry a drag hovers, whose background is then filled; none when no drag does.
    void setDropTarget(std::optional<QString> name);
    const std::optional<QString> &dropTarget() const;
    // The row in the pane's visible entries of the entry drawn at `globalPosition` in the layout shown; none
    // over "..", between or beyond the entries, and while no layout shows.
    std::optional<int> entryRowAt(const QPoint &globalPosition) const;

    // The view of the pane's layout, or null while the empty-listing text shows instead.
    QAbstractItemView *currentView() const;
    QTableView *fullView() const { return full_; }
    QListView *briefView() const { return brief_; }
    QListView *thumbnailView() const { return thumbnails_; }
    // The text shown in place of the listing, or empty while a listing shows.
    QString shownMessage() const;
    // Where the list of transfers arriving in the pane's folder goes, between the listing and the divider.
    QWidget *arrivingListSlot() const { return arrivingSlot_; }
    // The list of transfers arriving in the pane's folder, in that place.
    ArrivingList &arrivingList() const { return *arriving_; }
    ThumbnailLoader &thumbnailLoader() const { return *loader_; }
    PaneListingModel &listingModel() const { return *listing_; }
    // The rename field open in the full layout, or null.
    InlineRenameEditor *inlineRenameEditor() const;
    // What drags entries out of the full layout.
    DragModifier &dragSource() const { return *drag_; }

    // The text shown when the pane has entries but shows none of them: what the filter matched nothing of,
    // or how many entries are hidden.
    static QString emptyListingText(const PaneModel &pane);
    // The rows of a brief column in a listing `height` high, and the columns of the thumbnail grid in one
    // `width` wide; never fewer than 1.
    static int briefRowsFor(int height);
    static int thumbnailColumnsFor(int width, double thumbnailSize);

    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    // A committed rename in place has ended: none when it succeeded, else the text to show.
    void inlineRenameEnded(std::optional<QString> failure);
    // The context menu was asked for on the entry at `row` of the full layout (not on "..").
    void rowMenuRequested(int row, const QPoint &globalPosition);

private:
    void setUpFullView();
    void setUpBriefView();
    void setUpThumbnailView();
    void setUpMessage();
    void paneChanged(int field);
    void showLayout();
    void followArrivals();
    void repaintEntries();
    void layoutThumbnails();
    void writeCounts();
    void noteCursorTarget();
    void scrollToCursor();
    void pruneThumbnailRequests();
    void focusPane();
    void entryPressed(QAbstractItemView *view, const QPoint &position, Qt::KeyboardModifiers modifiers,
                      bool doubleClick);
    int thumbnailSize() const;

    PaneModel &pane_;
    Models models_;
    std::unique_ptr<ListingHighlight> highlight_;
    PaneListingModel *listing_;
    ParentRowModel *parentRows_;
    ThumbnailLoader *loader_;
    QStackedWidget *stack_;
    QTableView *full_;
    QListView *brief_;
    QListView *thumbnails_;
    QLabel *message_;
    QWidget *arrivingSlot_;
    ArrivingList *arriving_ = nullptr;
    PaneStatusFooter *footer_;
    DragModifier *drag_ = nullptr;
    QString cursorTarget_;
    bool prunePending_ = false;
    PaneInlineRename *rename_;
};

} // namespace corvane
